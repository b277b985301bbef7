#pragma once
// A movie written live from capture threads: pictures and sound stamped on
// the host clock become a fragmented QuickTime file (one fragment per key
// frame, flushed as it closes), so a recording killed half-way stays
// readable up to its last second or so.
//
// Pictures are queued to an encoder thread of the writer's own; BGRA screen
// pictures of the output size are turned into 4:2:0 by the engine's
// converter there, other pictures are converted (and scaled) by the media
// writer. Sound is encoded on the thread that hands it in.

#include "platform/av/media_writer.h"
#include "platform/av/video_frame.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quorbel {

struct LiveMovieSettings {
    std::filesystem::path path;
    // Its timeBase is replaced by the writer's own. A key frame (and so a
    // fragment) starts every second of the movie, however many pictures
    // that second had; maxKeyFrameInterval is only a backstop.
    std::optional<av::VideoEncoderSettings> video;
    bool audio = false;                            // 48 kHz stereo AAC
    size_t queueLimit = 8;                         // pictures waiting for the encoder before one is dropped
};

class LiveMovieWriter {
public:
    // Opens the encoders (this may take a while: x264 up to a few hundred
    // ms) and readies the picture converter; creates no file yet. Throws
    // MediaError.
    explicit LiveMovieWriter(LiveMovieSettings settings);
    ~LiveMovieWriter();
    LiveMovieWriter(const LiveMovieWriter&) = delete;
    LiveMovieWriter& operator=(const LiveMovieWriter&) = delete;

    // Creates the file; `origin` is the host time that becomes time 0.
    // Throws MediaError (with the words of failure()).
    void begin(double origin);
    bool hasBegun() const { return begun_; }
    double origin() const { return origin_; }

    // Queues one picture taken at `hostTime`. False when it was dropped: the
    // encoder is behind, the time is not after the last one, or the writer is
    // paused, finished or failed.
    bool appendVideo(std::shared_ptr<const av::VideoFrame> frame, double hostTime);
    // Sound whose first sample was captured at `firstSampleTime`. Before
    // begin() and while paused it is dropped; gaps are filled with silence
    // and overlaps cut, so the sound stays on the host clock.
    void appendAudio(const float* samples, int frames, double firstSampleTime);

    // Paused time is cut out of the movie: what comes after resume() follows
    // what came before pause() without a gap.
    void pause(double at);
    void resume(double at);

    // Encodes what is queued, closes the file. Throws MediaError (with the
    // words of failure()).
    void finish();
    // Stops at once; the file is left as it is.
    void cancel();

    // Why the file cannot be written on, for people: kDiskFull when the disk
    // is full; nothing while it is well.
    std::optional<std::string> failure() const;
    static constexpr const char* kDiskFull = "the disk is full.";
    int framesWritten() const { return written_; }
    int framesDropped() const { return dropped_; }
    // Seconds from the origin (paused time removed) of the last picture queued.
    double lastVideoTime() const { return lastVideo_; }
    const std::filesystem::path& path() const { return settings_.path; }
    bool hasVideo() const { return videoInput_ >= 0; }
    bool hasAudio() const { return audioInput_ >= 0; }

private:
    struct Item {
        std::shared_ptr<const av::VideoFrame> frame;
        int64_t pts;
    };
    void encodeLoop();
    void stopEncoder();
    double movieTime(double hostTime) const { return hostTime - origin_ - pausedTotal_; }

    LiveMovieSettings settings_;
    av::MediaWriter writer_;
    int videoInput_ = -1;
    int audioInput_ = -1;
    std::atomic<bool> begun_ {false};
    std::atomic<bool> closed_ {false};
    double origin_ = 0;

    mutable std::mutex lock_; // the queue, pause state and time mapping
    std::condition_variable wake_;
    std::deque<Item> queue_;
    bool stopping_ = false;
    bool paused_ = false;
    double pausedAt_ = 0;
    double pausedTotal_ = 0;
    int64_t lastPts_ = INT64_MIN;
    std::atomic<double> lastVideo_ {0};
    std::atomic<int> written_ {0};
    std::atomic<int> dropped_ {0};
    std::thread encoder_;
    std::shared_ptr<av::VideoFrame> yuv_; // the converter's buffer until the encoder thread takes it

    std::mutex audioLock_; // audio appends against finish()
    int64_t nextSample_ = 0;
    bool audioResync_ = true;
    std::vector<float> silence_;
};

} // namespace quorbel
