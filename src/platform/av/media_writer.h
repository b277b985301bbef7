#pragma once
// Writes a QuickTime or MPEG-4 file: H.264 (libx264) or HEVC (libx265, tagged
// 'hvc1') video and AAC audio at 48 kHz in 1024-sample frames, BT.709 colour
// tags, the index (moov) moved to the front when the file is finished. Sound
// alone may also go to an MPEG-4 audio file (.m4a), or as 16-bit PCM to a
// WAVE or Core Audio Format file.
//
// Each input is fed from one thread of its own; encoding runs on that thread
// and only the muxing is shared, under a lock. isReadyForMoreMediaData() is
// the back-pressure between the inputs: an input that runs more than a second
// ahead of another unfinished input waits, so the muxer interleaves by time
// without piling up packets.

#include "platform/av/av_support.h"
#include "platform/av/frame_converter.h"
#include "platform/av/video_frame.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quorbel::av {

enum class VideoCodec { h264, hevc };

struct VideoEncoderSettings {
    VideoCodec codec = VideoCodec::h264;
    int width = 0;
    int height = 0;
    int64_t averageBitRate = 0;          // bits per second; 0: the encoder's default quality
    // A cap on the rate over any stretch of the stream: the stream never
    // holds more than maxBitRate × its length + rateBufferBits. 0: no cap.
    int64_t maxBitRate = 0;              // bits per second
    int64_t rateBufferBits = 0;
    int maxKeyFrameInterval = 120;       // frames
    bool allowFrameReordering = true;    // false: no B-frames
    std::string profile;                 // H.264: "high", "main", "baseline"; empty: encoder's choice
    double expectedFrameRate = 60;
    std::string preset = "medium";       // x264/x265 speed preset
    std::string encoderParams;           // x264/x265 options over the preset, "key=value:…"
    AVRational timeBase{1, 600};         // of the presentation times appended
    std::optional<std::array<int32_t, 9>> displayMatrix;
    int threads = 0;                     // encoder threads; 0: automatic
};

enum class AudioCodec { aac, pcm16 };

struct AudioEncoderSettings {
    int sampleRate = 48000;
    int channels = 2;
    int64_t bitRate = 160000; // AAC only
    AudioCodec codec = AudioCodec::aac;
};

class MediaWriter {
public:
    // m4a: an MPEG-4 audio file; wav and caf take 16-bit PCM sound only.
    enum class Container { mov, mp4, m4a, wav, caf };
    enum class Status { unknown, writing, completed, failed, cancelled };

    // Nothing is created on disk before start(). Messages name `shownAs`
    // when given: the file people chose, where `path` is a temporary name
    // they never see.
    MediaWriter(std::filesystem::path path, Container container, std::filesystem::path shownAs = {});
    ~MediaWriter();
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    // Add inputs before start(). Throws MediaError when the encoder refuses
    // the settings (unknown codec, impossible size).
    int addVideoInput(const VideoEncoderSettings& settings);
    int addAudioInput(const AudioEncoderSettings& settings);

    // Crash-safe writing for live recording: an empty index up front and one
    // fragment per key frame (per second of sound in a file without video),
    // each flushed to the file as it is written, so a killed process leaves
    // a movie readable up to its last fragment. A write that fails (a full
    // disk) cuts the file back to its last whole fragment, and the file is
    // closed: a fragment written in part would make the whole movie
    // unreadable.
    // Call before start(); such a file has no index at the front.
    void setFragmented(bool fragmented) { fragmented_ = fragmented; }

    // The movie's own time scale in a QuickTime or MPEG-4 file (the muxer's
    // default is 1000, which rounds the stored duration to the millisecond);
    // a sound file given its sample rate here stores its exact length.
    // Call before start(); 0 keeps the default.
    void setMovieTimescale(int timescale) { movieTimescale_ = timescale; }

    // Opens the file and writes the header. Throws MediaError.
    void start();

    // Appends one picture (any of our pixel formats; converted to 4:2:0 video
    // range BT.709 and scaled to the input's size when needed). `pts` is in
    // the input's time base. `keyFrame` asks for a key frame here. False
    // when the writer has failed (see error()).
    bool appendVideo(int input, const VideoFrame& frame, int64_t pts, bool keyFrame = false);
    // Appends interleaved float samples in the input's channel count.
    bool appendAudio(int input, const float* samples, int frames);

    // Samples of an audio input's encoder delay that lead its track in a
    // fragmented file (which has no edit list to hide them): the first
    // sample appended plays this many samples after time 0. 0 otherwise.
    int audioLeadIn(int input) const;

    bool isReadyForMoreMediaData(int input) const;
    // Waits until the input is ready for more (true), or never will be: it is
    // finished, the writer stopped, or `stop` was requested (false).
    bool waitUntilReadyForMoreMediaData(int input, std::stop_token stop = {}) const;
    // No more data for this input; its encoder is drained.
    bool markAsFinished(int input);

    // Drains every encoder, writes the index and closes the file. Throws
    // MediaError when the file could not be completed.
    void finish();
    // Stops writing; the partial file is left for the caller to remove.
    void cancel();

    Status status() const { return status_.load(); }
    std::string error() const;
    // FFmpeg's code for the file's failed creation or write (AVERROR(ENOSPC)
    // when the disk is full); 0 when nothing failed there.
    int fileError() const { return fileError_.load(); }
    const std::filesystem::path& path() const { return path_; }

private:
    struct Input;
    bool encode(Input& in, const AVFrame* frame);
    bool mux(Input& in, AVPacket* pkt);
    void fail(const std::string& message);
    // Wakes the inputs waiting until they are ready: an input moved on,
    // finished, or the writer's status changed.
    void readinessChanged() const;
    bool flushAudio(Input& in, bool final);
    // After a failed write of a fragmented file: closes it and cuts it back
    // to its whole fragments. Called with muxLock_ held.
    void keepWholeFragments();

    std::filesystem::path path_;
    std::string shownName_; // the file name messages use
    Container container_;
    bool fragmented_ = false;
    int movieTimescale_ = 0;
    FormatOutput fmt_;
    std::vector<std::unique_ptr<Input>> inputs_;
    mutable std::mutex muxLock_;
    std::atomic<Status> status_{Status::unknown};
    std::string error_;
    std::atomic<int> fileError_{0};
    int64_t wholeFragments_ = 0; // bytes of a fragmented file up to its last whole fragment
    mutable std::mutex readyLock_;
    mutable std::condition_variable_any readyChanged_;
};

} // namespace quorbel::av
