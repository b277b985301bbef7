#include "recording/screen_recorder.h"

#include "platform/capture/audio_capture.h"
#include "platform/capture/capture_log.h"
#include "platform/capture/host_clock.h"
#include "platform/capture/screen_grabber.h"
#include "recording/live_movie_writer.h"
#include "platform/av/serial_queue.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <mutex>
#include <thread>

namespace quorbel {

namespace fs = std::filesystem;
using capture::hostTime;
using capture::logLine;

struct ScreenRecorder::Take {
    std::unique_ptr<capture::ScreenGrabber> grabber; // the grabbing thread's once it runs
    std::jthread grabThread;
    std::unique_ptr<capture::AudioCapture> audio;
    av::VideoEncoderSettings video;
    bool systemAudio = false;
    bool streaming = false;

    std::mutex lock; // current, prepared, parts
    std::shared_ptr<LiveMovieWriter> current; // absent while paused
    double currentSince = 0;                  // host time it was put in place
    std::shared_ptr<LiveMovieWriter> prepared; // the next part's writer, opened during a pause
    std::vector<fs::path> parts;
    std::vector<std::thread> closers;

    ~Take()
    {
        grabThread = {};
        if (audio)
            audio->stop();
        for (auto& t : closers)
            if (t.joinable())
                t.join();
    }

    std::shared_ptr<LiveMovieWriter> currentWriter()
    {
        std::lock_guard g(lock);
        return current;
    }
    // The writer for a picture grabbed at `t`: none for one grabbed before
    // the current part was opened (it belongs to the pause).
    std::shared_ptr<LiveMovieWriter> writerFor(double t)
    {
        std::lock_guard g(lock);
        return t >= currentSince ? current : nullptr;
    }
};

namespace {

// Polls `done` every 50 ms until it is true or `limit` seconds have passed.
template <class Test>
void waitUntil(Test done, double limit)
{
    const double deadline = hostTime() + limit;
    while (!done() && hostTime() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

LiveMovieSettings partSettings(const av::VideoEncoderSettings& video, bool audio, const fs::path& path)
{
    LiveMovieSettings s;
    s.path = path;
    s.video = video;
    s.audio = audio;
    s.queueLimit = ScreenRecorder::kQueueDepth;
    return s;
}

} // namespace

// What a grabber reads: the window, or the region of the root and whether
// Quorbel's own windows are painted over.
struct ScreenRecorder::GrabSource {
    std::optional<uint32_t> window;
    capture::XRect region;
    bool hideOwn = false;
    bool operator==(const GrabSource&) const = default;
};

struct ScreenRecorder::Prepared {
    GrabSource source;
    std::unique_ptr<capture::ScreenGrabber> grabber;
};

ScreenRecorder::GrabSource ScreenRecorder::grabSource(const ContentFilter& filter,
                                                      const std::optional<capture::XRect>& sourceRect)
{
    GrabSource source;
    if (filter.window) {
        source.window = filter.window->windowID;
        return source;
    }
    capture::XRect r = filter.display.frame;
    if (sourceRect) {
        const double s = filter.pointPixelScale > 0 ? filter.pointPixelScale : 1;
        // GetImage outside the root fails on every picture, so an area
        // reaching past its display is cut to the display.
        r = capture::XRect {r.x + static_cast<int>(std::lround(sourceRect->x * s)),
                            r.y + static_cast<int>(std::lround(sourceRect->y * s)),
                            static_cast<int>(std::lround(sourceRect->width * s)),
                            static_cast<int>(std::lround(sourceRect->height * s))}
                .intersected(filter.display.frame);
        if (r.isEmpty())
            throw QuorbelError("The area to record lies outside its display.");
    }
    source.region = r;
    const auto self = static_cast<uint32_t>(getpid());
    source.hideOwn = std::any_of(filter.excludedApplications.begin(), filter.excludedApplications.end(),
                                 [self](const auto& app) { return app.processID == self; });
    return source;
}

std::unique_ptr<capture::ScreenGrabber> ScreenRecorder::makeGrabber(const GrabSource& source)
{
    auto grabber = std::make_unique<capture::ScreenGrabber>(kQueueDepth);
    if (source.window) {
        grabber->useWindow(*source.window);
        return grabber;
    }
    grabber->useRegion(source.region);
    if (source.hideOwn) {
        grabber->hideOwnWindows(true);
        if (!grabber->hidesOwnWindows()) {
            static std::once_flag once;
            std::call_once(once, [] {
                logLine("Screen: this X server has no Composite extension, so Quorbel's own panels may show in "
                        "the recording");
            });
        }
    }
    return grabber;
}

void ScreenRecorder::prepare(const ContentFilter& filter, std::optional<capture::XRect> sourceRect)
{
    executor_->async([this, filter, sourceRect] {
        if (take_ && take_->streaming)
            return;
        prepared_.reset();
        try {
            auto p = std::make_unique<Prepared>();
            p->source = grabSource(filter, sourceRect);
            p->grabber = makeGrabber(p->source);
            p->grabber->prepareRing();
            prepared_ = std::move(p);
        } catch (const QuorbelError&) {
            // start() makes the grabber again and says what is wrong.
        }
    });
}

void ScreenRecorder::forgetPrepared()
{
    executor_->async([this] { prepared_.reset(); });
}

ScreenRecorder::ScreenRecorder()
    : startTime(Locked<std::optional<double>>::make(std::nullopt)),
      finished(Locked<bool>::make(false)),
      failure(Locked<std::optional<std::string>>::make(std::nullopt)),
      partStarts(Locked<std::vector<double>>::make({})),
      executor_(std::make_unique<av::SerialQueue>("quorbel.screen"))
{
}

ScreenRecorder::~ScreenRecorder()
{
    runOnExecutor([this] {
        stopCapture();
        prepared_.reset();
    });
    executor_.reset();
    take_.reset();
}

void ScreenRecorder::runOnExecutor(const std::function<void()>& work)
{
    std::promise<void> done;
    auto future = done.get_future();
    executor_->async([&] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    future.get();
}

std::vector<fs::path> ScreenRecorder::parts() const
{
    if (!take_)
        return {};
    std::lock_guard g(take_->lock);
    return take_->parts;
}

void ScreenRecorder::countDrop(const char* why)
{
    if (dropped_++ == 0)
        logLine(std::string("Screen: dropped a frame (") + why + ")");
}

void ScreenRecorder::start(const ContentFilter& filter, int width, int height,
                           std::optional<capture::XRect> sourceRect, bool systemAudio, const fs::path& url)
{
    runOnExecutor([&] {
        stopCapture();
        startTime->set(std::nullopt);
        finished->set(false);
        failure->set(std::nullopt);
        partStarts->set({});
        grabbed_ = 0;
        dropped_ = 0;
        take_ = std::make_unique<Take>();
        take_->parts = {url};
        if (width < 2 || height < 2 || width % 2 || height % 2)
            throw QuorbelError("A recording of " + std::to_string(width) + " × " + std::to_string(height)
                               + " pixels can't be made.");

        const GrabSource source = grabSource(filter, sourceRect);
        std::unique_ptr<capture::ScreenGrabber> grabber;
        if (prepared_ && prepared_->source == source)
            grabber = std::move(prepared_->grabber);
        prepared_.reset();
        if (!grabber)
            grabber = makeGrabber(source);
        // One picture now, so a screen that cannot be read fails the start.
        if (auto probe = grabber->grab(); probe.status != capture::GrabResult::Status::ok
                                          && probe.status != capture::GrabResult::Status::ringFull)
            throw QuorbelError("Couldn't read the screen: " + probe.error);
        grabber->prepareRing();

        av::VideoEncoderSettings& v = take_->video;
        const bool hevc = usesHEVC(width, height);
        v.codec = hevc ? av::VideoCodec::hevc : av::VideoCodec::h264;
        v.width = width;
        v.height = height;
        v.expectedFrameRate = kFrameRate;
        // The writer starts a key frame, and so a fragment, each second.
        v.maxKeyFrameInterval = 2 * static_cast<int>(kFrameRate);
        // No reordering: a fragmented file cannot shift its pictures back by
        // the reorder delay, so with B-frames the first picture would not be
        // at time 0, where the part's start time puts it.
        v.allowFrameReordering = false;
        v.preset = hevc ? encoding.hevcPreset : encoding.h264Preset;
        v.encoderParams = "crf=" + std::to_string(encoding.crf);
        v.profile = hevc ? "" : "high";
        v.threads = encoding.threads;
        take_->systemAudio = systemAudio;
        take_->current = std::make_shared<LiveMovieWriter>(partSettings(v, systemAudio, url));

        Take* take = take_.get();
        if (systemAudio) {
            const auto server = capture::queryAudioServer();
            if (server.defaultSinkMonitor.empty())
                throw QuorbelError("There is no sound output to record the system's audio from.");
            take->audio = std::make_unique<capture::AudioCapture>();
            take->audio->start(server.defaultSinkMonitor, [take](const float* samples, int frames, double t) {
                if (auto w = take->currentWriter())
                    w->appendAudio(samples, frames, t);
            });
        }
        take->grabber = std::move(grabber);
        take->streaming = true;
        take->grabThread = std::jthread([this](std::stop_token stop) { grabLoop(stop); });
        // The file starts with the first picture; waiting for it here means a
        // take paused or stopped at once still has its screen.mov.
        waitUntil([&] { return !partStarts->get().empty() || finished->get(); }, 1);
    });
}

void ScreenRecorder::grabLoop(std::stop_token stop)
{
    pthread_setname_np(pthread_self(), "quorbel.sink");
    Take& take = *take_;
    const double period = 1.0 / kFrameRate;
    double next = hostTime();
    while (!stop.stop_requested()) {
        capture::sleepUntilHostTime(next);
        const double late = hostTime() - next;
        if (late > period) {
            // Deadlines that passed unserved are frames lost; the schedule
            // keeps its phase.
            const int missed = static_cast<int>(std::floor(late / period));
            for (int i = 0; i < missed; ++i)
                countDrop("missed its time");
            next += missed * period;
        }
        const double t = hostTime();
        next += period;
        auto result = take.grabber->grab();
        using Status = capture::GrabResult::Status;
        if (result.status == Status::ringFull) {
            countDrop("all picture buffers busy");
            continue;
        }
        if (result.status == Status::failed) {
            countDrop("the screen couldn't be read");
            continue;
        }
        if (result.status == Status::sourceGone) {
            logLine("Screen: recording stopped: " + result.error);
            stoppedBySystem(result.error);
            return;
        }
        ++grabbed_;
        auto writer = take.writerFor(t);
        if (!writer)
            continue; // paused: the picture is dropped, as a running stream's are
        if (!writer->hasBegun()) {
            try {
                writer->begin(t);
            } catch (const QuorbelError& e) {
                logLine("Screen: " + e.message());
                {
                    std::lock_guard g(take.lock);
                    take.current.reset();
                }
                stoppedBySystem(e.message());
                return;
            }
            startTime->with([t](std::optional<double>& v) {
                if (!v)
                    v = t;
            });
            partStarts->with([t](std::vector<double>& v) { v.push_back(t); });
        }
        if (!writer->appendVideo(std::move(result.frame), t))
            countDrop("the encoder is behind");
        if (auto f = writer->failure()) {
            logLine("Screen: writing failed: " + *f);
            stoppedBySystem(*f);
            return;
        }
    }
}

void ScreenRecorder::stoppedBySystem(const std::string& reason)
{
    // What was written stays; the take ends as when its source goes away.
    failure->set(reason);
    finished->set(true);
    if (onStoppedBySystem)
        onStoppedBySystem();
}

void ScreenRecorder::closeCurrentPart(double limit)
{
    Take& take = *take_;
    std::shared_ptr<LiveMovieWriter> writer;
    {
        std::lock_guard g(take.lock);
        writer = std::move(take.current);
    }
    if (!writer)
        return;
    finished->set(false);
    take.closers.emplace_back([writer, finished = finished, failure = failure] {
        try {
            writer->finish();
        } catch (const QuorbelError& e) {
            logLine("Screen: " + e.message());
            failure->set(e.message());
        }
        finished->set(true);
    });
    waitUntil([&] { return finished->get(); }, limit);
}

void ScreenRecorder::stopCapture()
{
    if (!take_ || !take_->streaming)
        return;
    take_->grabThread.request_stop();
    if (take_->grabThread.joinable())
        take_->grabThread.join();
    if (take_->audio)
        take_->audio->stop();
    take_->streaming = false;
    if (dropped_ > 0)
        logLine("Screen: " + std::to_string(dropped_.load()) + " of " + std::to_string(grabbed_ + dropped_)
                + " frames were dropped");
}

void ScreenRecorder::pause()
{
    runOnExecutor([this] {
        if (!take_ || !take_->streaming || !take_->currentWriter())
            return;
        closeCurrentPart(4);
        // The next part's encoder opens now, so resuming costs no encoder start.
        const fs::path next = take_->parts.front().parent_path()
            / ("screen-part" + std::to_string(take_->parts.size() + 1) + ".mov");
        try {
            auto writer = std::make_shared<LiveMovieWriter>(partSettings(take_->video, take_->systemAudio, next));
            std::lock_guard g(take_->lock);
            take_->prepared = std::move(writer);
        } catch (const QuorbelError& e) {
            logLine("Screen: the next part's encoder didn't open: " + e.message());
        }
    });
}

void ScreenRecorder::resume()
{
    runOnExecutor([this] {
        if (!take_ || !take_->streaming || take_->currentWriter())
            return;
        Take& take = *take_;
        const fs::path next =
            take.parts.front().parent_path() / ("screen-part" + std::to_string(take.parts.size() + 1) + ".mov");
        std::error_code ignored;
        fs::remove(next, ignored);
        const size_t before = partStarts->get().size();
        finished->set(false);
        std::shared_ptr<LiveMovieWriter> writer;
        {
            std::lock_guard g(take.lock);
            writer = std::move(take.prepared);
        }
        if (!writer || writer->path() != next)
            writer = std::make_shared<LiveMovieWriter>(partSettings(take.video, take.systemAudio, next));
        {
            std::lock_guard g(take.lock);
            take.current = writer;
            take.currentSince = hostTime();
            take.parts.push_back(next);
        }
        waitUntil([&] { return partStarts->get().size() > before; }, 3);
    });
}

void ScreenRecorder::stop()
{
    runOnExecutor([this] {
        if (!take_ || !take_->streaming)
            return;
        const bool paused = !take_->currentWriter();
        stopCapture();
        {
            std::lock_guard g(take_->lock);
            take_->prepared.reset();
        }
        if (paused)
            return; // the last part was closed by the pause
        closeCurrentPart(6);
    });
}

} // namespace quorbel
