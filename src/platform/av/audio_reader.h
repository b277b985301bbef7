#pragma once
// Decodes one audio track to interleaved 32-bit float at a chosen rate and
// channel count (48 kHz stereo unless asked otherwise). Samples are placed by
// their presentation times: a stretch the file lacks, or that cannot be
// decoded, reads as silence, so later sound never shifts earlier.

#include "platform/av/asset.h"
#include "platform/av/av_support.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quorbel::av {

class AudioTrackReader {
public:
    struct Options {
        int sampleRate = 48000;
        int channels = 2;
    };

    // Throws MediaError when the file or its decoder cannot be opened.
    AudioTrackReader(std::shared_ptr<const AssetTrack> track, Options options);
    AudioTrackReader(std::shared_ptr<const AssetTrack> track) : AudioTrackReader(std::move(track), Options{}) {}
    ~AudioTrackReader();
    AudioTrackReader(const AudioTrackReader&) = delete;
    AudioTrackReader& operator=(const AudioTrackReader&) = delete;

    const Options& options() const { return options_; }

    // Fills `out` with `frames` sample frames starting at sample position
    // `pos` of the track's media time (position p is at p / sampleRate s).
    // Reading forwards is sequential; going backwards or far ahead seeks.
    void read(int64_t pos, int frames, float* out);

    // True once the decoder has delivered everything up to the end of the
    // file (or of its readable part).
    bool ended() const { return loop_.decoderEnded; }
    int damagedPackets() const { return loop_.damaged; }

private:
    bool decodeMore();
    void place(int64_t pos, const float* data, int frames);
    void seekTo(int64_t pos);
    void resetResampler(const AVFrame* f);

    std::shared_ptr<const AssetTrack> track_;
    Options options_;
    FormatInput fmt_;
    CodecContext dec_;
    PacketPtr packet_;
    FramePtr frame_;
    SwrPtr swr_;
    int swrInRate_ = 0, swrInFormat_ = -1;
    AVChannelLayout swrInLayout_{};
    AVRational timeBase_{1, 1};
    DecodeLoop loop_;

    // Decoded samples [bufStart_, bufStart_ + buf_.size() / channels).
    std::vector<float> buf_;
    int64_t bufStart_ = 0;
    int64_t nextPos_ = 0;
    bool havePos_ = false;
    // Everything from here on has been decoded in order (a stretch between
    // here and bufStart_ is a gap in the file): reading from here needs no seek.
    int64_t validFrom_ = INT64_MIN;
    std::vector<float> scratch_;
};

} // namespace quorbel::av
