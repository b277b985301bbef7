#pragma once
// The voice clean-up effect: WebRTC noise suppression on a mono 48 kHz float
// stream. Whatever is handed in comes out again, as many frames as went in,
// a fixed number of frames later (latencyFrames()), so an offline render can
// drop that many frames at the start and flush as many at the end.
//
// Parameter 0 is the strength, 0 to 100: the suppressed signal mixed with the
// equally delayed dry one, so 0 gives the input back unchanged (only later).
// Parameter 1 is accepted and kept at 0. One unit serves one stream, on one
// thread at a time.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorbel::audio {

class AudioUnitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class VoiceUnit {
public:
    static constexpr int kSampleRate = 48000;
    // The suppressor works on 10 ms blocks.
    static constexpr int kBlockFrames = kSampleRate / 100;
    // What the suppressor itself delays its output by, at every level
    // (measured by cross-correlation of speech through it).
    static constexpr int kSuppressorDelayFrames = 335;

    // Throws AudioUnitError when the suppressor cannot be set up.
    VoiceUnit();
    ~VoiceUnit();
    VoiceUnit(const VoiceUnit&) = delete;
    VoiceUnit& operator=(const VoiceUnit&) = delete;

    // Address 0: strength, limited to 0…100 (not a number reads as 0).
    // Address 1: only 0 is meaningful; any value is stored as 0. Other
    // addresses are ignored.
    void setParameter(int address, double value);
    double parameter(int address) const;

    // The whole delay from input to output: the block buffering plus the
    // suppressor's own delay.
    static constexpr int latencyFrames() { return kBlockFrames + kSuppressorDelayFrames; }
    static constexpr double latencySeconds() { return static_cast<double>(latencyFrames()) / kSampleRate; }

    // Takes `frames` samples and gives `frames` samples (`in` and `out` may
    // be the same memory). Throws AudioUnitError when the suppressor refuses
    // a block.
    void process(const float* in, float* out, int frames);

private:
    void runBlock();

    struct Engine;
    std::unique_ptr<Engine> engine_;
    double strength_ = 100;
    std::vector<float> block_;      // input gathered for the next block
    std::vector<float> wet_;        // suppressed output waiting to be handed out
    size_t wetRead_ = 0;
    std::vector<float> dry_;        // the input, delayed by the whole latency
    size_t dryRead_ = 0;
};

} // namespace quorbel::audio
