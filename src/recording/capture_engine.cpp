#include "recording/capture_engine.h"

#include "platform/capture/audio_capture.h"
#include "platform/capture/camera_input.h"
#include "platform/capture/capture_log.h"
#include "platform/capture/host_clock.h"
#include "recording/live_movie_writer.h"
#include "platform/av/serial_queue.h"

#include <charconv>
#include <thread>
#include <vector>

namespace quorbel {

namespace fs = std::filesystem;
using capture::hostTime;
using capture::logLine;

namespace {

// Camera files: x264's superfast on
// one thread keeps a 720p camera near a third of a core (bench_capture).
av::VideoEncoderSettings cameraEncoding(int width, int height, double fps)
{
    av::VideoEncoderSettings v;
    v.codec = av::VideoCodec::h264;
    v.width = width & ~1;
    v.height = height & ~1;
    v.expectedFrameRate = fps > 0 ? fps : 30;
    v.maxKeyFrameInterval = 2 * static_cast<int>(v.expectedFrameRate + 0.5); // the writer keys each second
    v.preset = "superfast";
    v.profile = "high";
    v.encoderParams = "crf=23";
    v.threads = 1;
    v.allowFrameReordering = false; // the first picture stays at time 0 (see the screen's parts)
    return v;
}

} // namespace

std::string secondsText(double seconds)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, seconds);
    std::string s(text, r.ptr);
    if (s.find_first_of(".eEn") == std::string::npos)
        s += ".0";
    return s;
}

std::shared_ptr<const av::VideoFrame> CaptureSession::latestFrame() const
{
    std::lock_guard g(lock_);
    return latest_;
}

void CaptureSession::publish(std::shared_ptr<const av::VideoFrame> frame)
{
    {
        std::lock_guard g(lock_);
        latest_ = std::move(frame);
    }
    ++frames_;
}

struct CaptureEngine::Devices {
    capture::CameraInput camera;
    capture::AudioCapture microphone;
    int width = 0, height = 0;
    double fps = 30;
    std::vector<std::thread> closers;

    ~Devices()
    {
        camera.stop();
        microphone.stop();
        for (auto& t : closers)
            if (t.joinable())
                t.join();
    }
};

CaptureEngine::CaptureEngine()
    : session(std::make_shared<CaptureSession>()),
      startTime(Locked<std::optional<double>>::make(std::nullopt)),
      finished(Locked<bool>::make(true)),
      failure(Locked<std::optional<std::string>>::make(std::nullopt)),
      devices_(std::make_unique<Devices>()),
      queue_(std::make_unique<av::SerialQueue>("quorbel.capture"))
{
}

CaptureEngine::~CaptureEngine()
{
    queue_->async([this] { tearDown(); });
    queue_.reset(); // runs what is queued, then joins
    devices_.reset();
}

std::string CaptureEngine::configurationKey(const std::optional<std::string>& cameraID,
                                            const std::optional<std::string>& micID, bool forRecording)
{
    return (cameraID ? *cameraID : "-") + "|" + (forRecording && micID ? *micID : "-") + "|"
        + (forRecording ? "true" : "false");
}

std::shared_ptr<LiveMovieWriter> CaptureEngine::writer() const
{
    std::lock_guard g(writerLock_);
    return writer_;
}

void CaptureEngine::configure(std::optional<std::string> cameraID, std::optional<std::string> micID,
                              bool forRecording, std::function<void()> completion)
{
    queue_->async([this, cameraID, micID, forRecording, completion = std::move(completion)] {
        const std::string key = configurationKey(cameraID, micID, forRecording);
        if (applied_ != key) {
            applied_ = key;
            rebuild(cameraID, micID, forRecording);
        }
        if (completion)
            completion();
    });
}

void CaptureEngine::tearDown()
{
    Devices& d = *devices_;
    d.camera.stop();
    d.microphone.stop();
    session->hasCamera_ = false;
    session->hasMicrophone_ = false;
    session->hasMovieOutput_ = false;
    session->running_ = false;
}

void CaptureEngine::rebuild(const std::optional<std::string>& cameraID, const std::optional<std::string>& micID,
                            bool forRecording)
{
    if (recording_)
        finishFile();
    tearDown();
    ++session->generation_;
    Devices& d = *devices_;
    if (cameraID) {
        if (auto camera = capture::findCamera(*cameraID)) {
            try {
                d.camera.start(
                    *camera, [this](const std::shared_ptr<av::VideoFrame>& f, double t) { onCameraFrame(f, t); },
                    [](const std::string& message) { logLine("Camera: " + message); });
                session->hasCamera_ = true;
            } catch (const QuorbelError& e) {
                logLine("Camera: " + e.message());
            }
        } else {
            logLine("Camera: no camera " + *cameraID + ", left out");
        }
    }
    if (forRecording && micID) {
        try {
            const auto server = capture::queryAudioServer();
            bool found = false;
            for (const auto& s : capture::microphones(server))
                found = found || s.id == *micID;
            if (!found)
                throw QuorbelError("no microphone " + *micID);
            d.microphone.start(*micID, [this](const float* s, int n, double t) { onSound(s, n, t); });
            session->hasMicrophone_ = true;
        } catch (const QuorbelError& e) {
            logLine("Microphone: " + e.message() + ", left out");
        }
    }
    const bool anyInput = session->hasCamera_ || session->hasMicrophone_;
    session->hasMovieOutput_ = forRecording && anyInput;
    session->running_ = anyInput;
}

bool CaptureEngine::beginFile(LiveMovieWriter& w, double t)
{
    try {
        w.begin(t);
    } catch (const QuorbelError& e) {
        writeFailed(e.message());
        return false;
    }
    startTime->set(t);
    return true;
}

void CaptureEngine::writeFailed(const std::string& reason)
{
    if (writeFailed_.exchange(true))
        return;
    logLine("Camera recording failed: " + reason);
    failure->set(reason);
    if (onWriteFailed)
        onWriteFailed();
}

void CaptureEngine::checkWriter(const LiveMovieWriter& w)
{
    if (auto f = w.failure())
        writeFailed(*f);
}

void CaptureEngine::onCameraFrame(const std::shared_ptr<av::VideoFrame>& frame, double t)
{
    session->publish(frame);
    auto w = writer();
    if (!w)
        return;
    if (!w->hasBegun() && !beginFile(*w, t))
        return;
    w->appendVideo(frame, t);
    checkWriter(*w);
}

void CaptureEngine::onSound(const float* samples, int frames, double t)
{
    auto w = writer();
    if (!w)
        return;
    // The file starts with the camera's first picture, or without a camera
    // with the first sound.
    if (!w->hasBegun() && (w->hasVideo() || !beginFile(*w, t)))
        return;
    w->appendAudio(samples, frames, t);
    checkWriter(*w);
}

void CaptureEngine::startRecording(const fs::path& url)
{
    startTime->set(std::nullopt);
    finished->set(false);
    failure->set(std::nullopt);
    queue_->async([this, url] {
        if (!session->hasMovieOutput_ || recording_) {
            if (!recording_)
                finished->set(true);
            return;
        }
        LiveMovieSettings s;
        s.path = url;
        s.audio = session->hasMicrophone_;
        if (session->hasCamera_) {
            // The camera's picture size: that of its first picture.
            const double deadline = hostTime() + 3;
            while (!session->latestFrame() && hostTime() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (auto f = session->latestFrame(); f && f->width() >= 2 && f->height() >= 2)
                s.video = cameraEncoding(f->width(), f->height(), devices_->fps);
        }
        if (!s.video && !s.audio) {
            finished->set(true);
            return;
        }
        writeFailed_ = false;
        try {
            auto w = std::make_shared<LiveMovieWriter>(s);
            std::lock_guard g(writerLock_);
            writer_ = std::move(w);
        } catch (const QuorbelError& e) {
            logLine("Camera recording failed: " + e.message());
            finished->set(true);
            return;
        }
        recording_ = true;
        paused_ = false;
    });
}

void CaptureEngine::waitForStart(double timeout)
{
    const double deadline = hostTime() + timeout;
    while (!startTime->get() && !finished->get() && hostTime() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!startTime->get())
        logLine("Camera recording didn't start within " + secondsText(timeout) + " s");
}

void CaptureEngine::pauseRecording()
{
    queue_->async([this] {
        if (!recording_ || paused_)
            return;
        if (auto w = writer())
            w->pause(hostTime());
        paused_ = true;
    });
}

void CaptureEngine::resumeRecording()
{
    queue_->async([this] {
        if (!recording_ || !paused_)
            return;
        if (auto w = writer())
            w->resume(hostTime());
        paused_ = false;
    });
}

void CaptureEngine::finishFile()
{
    std::shared_ptr<LiveMovieWriter> w;
    {
        std::lock_guard g(writerLock_);
        w = std::move(writer_);
    }
    recording_ = false;
    paused_ = false;
    if (!w) {
        finished->set(true);
        return;
    }
    devices_->closers.emplace_back([w, finished = finished] {
        try {
            w->finish();
        } catch (const QuorbelError& e) {
            logLine("Camera recording failed: " + e.message());
        }
        finished->set(true);
    });
}

void CaptureEngine::stopRecording()
{
    queue_->async([this] {
        if (recording_)
            finishFile();
        else
            finished->set(true);
    });
}

void CaptureEngine::shutdown(double timeout)
{
    auto done = Locked<bool>::make(false);
    queue_->async([this, done] {
        if (recording_)
            finishFile();
        tearDown();
        applied_.reset();
        done->set(true);
    });
    const double deadline = hostTime() + timeout;
    while (!done->get() && hostTime() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!done->get())
        logLine("Quit: camera didn't stop in time, quitting anyway");
}

} // namespace quorbel
