#pragma once
// Sequential readers of a composition: source pictures looked up for each
// output time and handed to a compositor callback, and the audio tracks mixed
// at a fixed rate with their gain envelopes. Each reader works on its own copy
// of the composition, so the caller may go on changing the original.

#include "platform/av/audio_mix.h"
#include "platform/av/audio_reader.h"
#include "platform/av/composition.h"
#include "platform/av/video_reader.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quorbel::av {

// Answers the source picture of a composition track at an output time.
class CompositionFrameSource {
public:
    struct Options {
        VideoOutputFormat output; // the format every source picture arrives in
        int decoderThreads = 1;
        int converterThreads = 1;
        bool jumpToKeyFrames = false; // as VideoTrackReader::Options
        bool skipUnshownFrames = false; // as VideoTrackReader::Options
        // When set, the decoder threads of each source, in place of decoderThreads.
        std::function<int(const AssetTrack&)> decoderThreadsFor;
    };
    CompositionFrameSource(Composition composition, Options options);
    ~CompositionFrameSource();

    const Composition& composition() const { return composition_; }
    // nullptr when the track has no segment at `ticks` or its source has no
    // frames. Throws MediaError when a source file cannot be opened.
    VideoFramePtr frame(int trackID, int64_t ticks);

private:
    Composition composition_;
    Options options_;
    std::map<const AssetTrack*, std::unique_ptr<VideoTrackReader>> readers_;
};

struct SourceFrame {
    int trackID = 0;
    VideoFramePtr frame; // nullptr when the track shows nothing at that time
};

// Makes one output picture from the source pictures of an output time.
using Compositor = std::function<VideoFramePtr(int64_t outputTicks, const std::vector<SourceFrame>& sources)>;

class CompositionVideoReader {
public:
    // Output times are 0, d, 2d, … while before `range.end()` (the
    // composition's duration when no range is given).
    CompositionVideoReader(Composition composition, std::vector<int> trackIDs, int64_t frameDurationTicks,
                           Compositor compositor, CompositionFrameSource::Options options,
                           std::optional<TimeRange> range = std::nullopt);
    // The next composed picture stamped with its output time; nullptr at the end.
    VideoFramePtr next();
    int64_t nextTime() const { return next_; }
    int64_t endTime() const { return end_; }

private:
    CompositionFrameSource source_;
    std::vector<int> trackIDs_;
    int64_t frameDuration_;
    Compositor compositor_;
    int64_t next_ = 0;
    int64_t end_ = 0;
};

class CompositionAudioReader {
public:
    struct Options {
        int sampleRate = 48000;
        int channels = 2;
    };
    // Mixes every audio track of the composition (gains from `mix` where it
    // has parameters for a track), summed and limited to −1…1.
    CompositionAudioReader(Composition composition, std::optional<AudioMix> mix, Options options);
    CompositionAudioReader(Composition composition, std::optional<AudioMix> mix)
        : CompositionAudioReader(std::move(composition), std::move(mix), Options{}) {}
    ~CompositionAudioReader();

    // Fills up to `frames` sample frames; returns how many, 0 at the end.
    int read(float* out, int frames);
    void seek(int64_t samplePosition) { pos_ = samplePosition; }
    // Gains from the next read on; the sources stay open.
    void setMix(std::optional<AudioMix> mix) { mix_ = std::move(mix); }
    int64_t position() const { return pos_; }
    int64_t endPosition() const { return end_; }
    bool hasAudio() const;

private:
    Composition composition_;
    std::optional<AudioMix> mix_;
    Options options_;
    int64_t pos_ = 0;
    int64_t end_ = 0;
    std::map<const AssetTrack*, std::unique_ptr<AudioTrackReader>> readers_; // null: could not be opened
    std::vector<float> scratch_, trackMix_;
};

} // namespace quorbel::av
