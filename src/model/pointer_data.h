#pragma once
// The pointer of a take prepared for drawing: clicks and samples in time order,
// three smoothed copies of the pointer track and the shortcut badges, with the
// per-frame lookups. Built once per loaded take and then shared read-only
// between threads (std::shared_ptr<const PointerData>), so it needs no lock.

#include "model/geometry.h"
#include "model/recording_meta.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorbel {

// An on-screen badge of a pressed shortcut, in source seconds.
struct KeyBadge {
    double start = 0; // the first press
    double end = 0;   // when the badge stops showing
    std::string text; // the label, and " ×N" for N repeated presses
    bool operator==(const KeyBadge&) const = default;
};

class PointerData {
public:
    // Time constants of the three smoothed tracks, seconds.
    static constexpr double smoothTau = 0.08; // drawn pointer, zoom focus paths
    static constexpr double followTau = 0.45;
    static constexpr double panTau = 0.8;     // pictures that pan with the pointer

    // How long a badge shows after its last press, and the repeat window within
    // which a press of the same shortcut adds to the badge's count.
    static constexpr double badgeHold = 1.4;
    static constexpr double repeatWindow = 1.0;

    // How far outside a track a lookup still answers (with the end sample).
    static constexpr double trackReach = 0.1;

    // Never fails. Samples, clicks and presses whose time (or position) is not a
    // finite number are left out: they have no place on a timeline and would
    // poison the smoothing and the binary searches.
    explicit PointerData(const RecordingMeta& meta);

    static std::shared_ptr<const PointerData> make(const RecordingMeta& meta)
    {
        return std::make_shared<const PointerData>(meta);
    }

    // Fixed at construction; every track is sorted by time (stable).
    std::vector<ClickEvent> clicks;
    std::vector<CursorSample> raw;
    std::vector<CursorSample> smooth;
    std::vector<CursorSample> follow;
    std::vector<CursorSample> pan;
    bool drawsCursor = false; // the pointer is not in the screen picture and has samples
    std::vector<KeyBadge> keys;

    // Position on `track` at t; none when the track is empty or t lies more than
    // 0.1 s outside it (or is NaN). Within that reach the end sample answers.
    static std::optional<PointD> interpolate(std::span<const CursorSample> track, double t);

    // Position on the slow pan track, t clamped into the track; none only when
    // the track is empty.
    std::optional<PointD> panPosition(double t) const;

    // The badge showing at t (start ≤ t < end), the last such one; nullptr
    // when none. Points into `keys`.
    const KeyBadge* key(double t) const;

    // Zero-phase exponential smoothing (a forward and a backward pass) with time
    // constant tau; tracks of fewer than 3 samples come back unchanged.
    static std::vector<CursorSample> smoothed(const std::vector<CursorSample>& track, double tau);
    // The same with a caller's scratch buffer for the per-gap gains.
    static std::vector<CursorSample> smoothed(const std::vector<CursorSample>& track, double tau,
                                              std::vector<double>& scratch);

    // Badges from key presses already sorted by time.
    static std::vector<KeyBadge> badges(std::span<const KeyPress> sortedPresses);
};

using PointerDataPtr = std::shared_ptr<const PointerData>;

namespace detail {
// Index pair bracketing t on a time-sorted track of n ≥ 1 samples, by the
// bisection every track lookup shares (lo == hi for one sample).
struct Bracket {
    std::size_t lo = 0;
    std::size_t hi = 0;
};
Bracket bracket(std::span<const CursorSample> track, double t);
// Linear position between the bracketing samples, the fraction limited to
// 0..1 and 0 when the two times are equal.
PointD lerpAt(std::span<const CursorSample> track, double t);
} // namespace detail

} // namespace quorbel
