#pragma once
// The camera-and-microphone back end: one capture session that feeds the
// camera bubble's preview and records camera and microphone into
// "capture.mov" (H.264 + AAC 48 kHz, fragmented QuickTime). Every change of
// the session runs on one serial queue, "quorbel.capture", so the GUI thread
// never waits for a device; callers that need to know that the file started
// or finished wait on `startTime` and `finished`.
//
// Devices: cameras from listCameras() (V4L2 nodes, the test camera), the
// microphone by its PulseAudio source name. A device that is missing or
// cannot be opened is left out of the session and the session runs with what
// it has (the log says which).

#include "model/locked.h"
#include "platform/av/video_frame.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quorbel {

namespace av {
class SerialQueue;
}
class LiveMovieWriter;

// What the session is doing right now, readable from any thread: whether it
// runs, its inputs, and the newest camera picture for previews.
class CaptureSession {
public:
    bool isRunning() const { return running_; }
    bool hasCamera() const { return hasCamera_; }
    bool hasMicrophone() const { return hasMicrophone_; }
    bool hasMovieOutput() const { return hasMovieOutput_; }
    // Counts the session's rebuilds: equal configurations leave it alone.
    int generation() const { return generation_; }

    // The newest camera picture (4:2:0), nothing before the first.
    std::shared_ptr<const av::VideoFrame> latestFrame() const;
    // Goes up by one with every new camera picture.
    uint64_t frameCount() const { return frames_; }

private:
    friend class CaptureEngine;
    void publish(std::shared_ptr<const av::VideoFrame> frame);
    std::atomic<bool> running_ {false};
    std::atomic<bool> hasCamera_ {false};
    std::atomic<bool> hasMicrophone_ {false};
    std::atomic<bool> hasMovieOutput_ {false};
    std::atomic<int> generation_ {0};
    std::atomic<uint64_t> frames_ {0};
    mutable std::mutex lock_;
    std::shared_ptr<const av::VideoFrame> latest_;
};

class CaptureEngine {
public:
    CaptureEngine();
    ~CaptureEngine();
    CaptureEngine(const CaptureEngine&) = delete;
    CaptureEngine& operator=(const CaptureEngine&) = delete;

    // The key of a configuration: camera ID or "-", microphone ID (only for
    // recording) or "-", and "true"/"false" for recording, joined by "|".
    static std::string configurationKey(const std::optional<std::string>& cameraID,
                                        const std::optional<std::string>& micID, bool forRecording);

    // Returns at once; on the queue, rebuilds the session unless the key is
    // the one applied, then calls `completion` (on the queue) either way.
    void configure(std::optional<std::string> cameraID, std::optional<std::string> micID, bool forRecording,
                   std::function<void()> completion = {});
    // Resets startTime and finished here, then starts the file on the queue
    // (or sets finished at once when the session has no movie output).
    void startRecording(const std::filesystem::path& url);
    // Blocks until the file started, finished or failed to start, or
    // `timeout` seconds passed (then logs "Camera recording didn't start
    // within 3.0 s").
    void waitForStart(double timeout);
    void pauseRecording();
    void resumeRecording();
    void stopRecording();
    // Stops the file and the session on the queue and blocks until that is
    // done or `timeout` seconds passed (then logs "Quit: camera didn't stop in
    // time, quitting anyway"). The next configure() rebuilds the session.
    void shutdown(double timeout);

    const std::shared_ptr<CaptureSession> session;
    // Host time at which the current file started (its first picture, or its
    // first sound without a camera).
    const std::shared_ptr<Locked<std::optional<double>>> startTime;
    // True when no file is being written.
    const std::shared_ptr<Locked<bool>> finished;
    // Why the current file could not be written on (for people), once it
    // failed; reset by startRecording().
    const std::shared_ptr<Locked<std::optional<std::string>>> failure;

    // Called on a capture thread when the file being recorded cannot be
    // written on: the take cannot go on. Set before startRecording().
    std::function<void()> onWriteFailed;

private:
    struct Devices;
    void rebuild(const std::optional<std::string>& cameraID, const std::optional<std::string>& micID,
                 bool forRecording);
    void tearDown();
    void onCameraFrame(const std::shared_ptr<av::VideoFrame>& frame, double t);
    void onSound(const float* samples, int frames, double t);
    // Starts the file at `t`; false (and reported once) when it cannot be made.
    bool beginFile(LiveMovieWriter& writer, double t);
    // Reports the first failure of the file being written (see onWriteFailed).
    void writeFailed(const std::string& reason);
    void checkWriter(const LiveMovieWriter& writer);
    std::shared_ptr<LiveMovieWriter> writer() const;
    void finishFile();

    std::unique_ptr<Devices> devices_;
    std::optional<std::string> applied_; // the queue's alone
    mutable std::mutex writerLock_;
    std::shared_ptr<LiveMovieWriter> writer_;
    bool recording_ = false; // the queue's alone
    bool paused_ = false;    // the queue's alone
    std::atomic<bool> writeFailed_ {false};
    std::unique_ptr<av::SerialQueue> queue_;
};

// Seconds as the log writes them: the shortest text that reads back as the
// same number, with a decimal point ("3.0", "0.25").
std::string secondsText(double seconds);

} // namespace quorbel
