#pragma once
// The phase of the recorder: nothing set up, the toolbar up for choosing the
// sources, the countdown before a take (with the seconds left), a take being
// recorded (also while paused), and a take being stopped and saved.

#include <string>

namespace quorbel {

struct RecorderPhase {
    enum class Kind { countdown, idle, setup, recording, finishing };

    Kind kind = Kind::idle;
    int secondsLeft = 0; // countdown only: 3, 2 or 1

    static RecorderPhase countdown(int seconds) { return {Kind::countdown, seconds}; }
    static RecorderPhase idle() { return {Kind::idle, 0}; }
    static RecorderPhase setup() { return {Kind::setup, 0}; }
    static RecorderPhase recording() { return {Kind::recording, 0}; }
    static RecorderPhase finishing() { return {Kind::finishing, 0}; }

    bool is(Kind k) const { return kind == k; }
    // countdown(3) and countdown(2) are different phases.
    bool operator==(const RecorderPhase&) const = default;

    // The case's name as the log writes it: "idle", "countdown(2)".
    std::string name() const
    {
        switch (kind) {
        case Kind::countdown: return "countdown(" + std::to_string(secondsLeft) + ")";
        case Kind::idle: return "idle";
        case Kind::setup: return "setup";
        case Kind::recording: return "recording";
        case Kind::finishing: return "finishing";
        }
        return "idle";
    }
};

} // namespace quorbel
