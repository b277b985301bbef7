// A take from Record to its folder: the countdown, starting camera and
// screen, pausing into parts, stopping, joining the parts, moving the logged
// events onto the screen's timeline and writing the take's record; and the
// two entry points that move a take on from outside (the shortcut, quitting).
#include "recording/recorder_controller.h"

#include "model/recording_meta.h"
#include "platform/capture/capture_log.h"
#include "platform/desktop/trash.h"
#include "recording/capture_engine.h"
#include "recording/capture_plan.h"
#include "recording/event_logger.h"
#include "recording/prompter_link.h"
#include "recording/reserved_file.h"
#include "recording/tour_link.h"
#include "recording/screen_recorder.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace quorbel {

namespace fs = std::filesystem;
using capture::logLine;

namespace {

double secondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Runs blocking work off the GUI thread; the failure's sentence, or nothing.
template <class Work>
GuiTask<std::string> failureOffThread(QObject* context, Work work)
{
    std::string failure;
    try {
        co_await offThread(context, std::move(work));
    } catch (const std::exception& e) {
        failure = e.what();
    }
    co_return failure;
}

// Resets a flag on every way out of the operation that set it.
struct FlagGuard {
    bool& flag;
    explicit FlagGuard(bool& f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;
};

} // namespace

GuiTask<> RecorderController::record()
{
    if (!phase_.is(RecorderPhase::Kind::setup) || isStarting_)
        co_return;
    if (const auto& ended = tourLink().setupEnded)
        ended();
    FlagGuard starting(isStarting_);
    if (mode_ == CaptureMode::area && !area_) {
        co_await pickArea();
        if (!area_)
            co_return;
    }
    if (mode_ == CaptureMode::window && !selectedWindow())
        setMode(CaptureMode::display);
    co_await prepareCaptureForRecording();
    if (!phase_.is(RecorderPhase::Kind::setup))
        co_return;
    // Every take starts with the script stopped at its top.
    if (PrompterLink* prompter = prompterLink()) {
        prompter->setPlaying(false);
        prompter->closeEditor();
        prompter->rewind();
        prompter->updateTimer();
    }
    if (useCountdown_) {
        for (int n = 3; n >= 1; --n) {
            setPhase(RecorderPhase::countdown(n));
            if (n == 3)
                detach(prepareScreen());
            co_await sleepFor(this, 1);
            if (!phase_.is(RecorderPhase::Kind::countdown)) {
                screen_->forgetPrepared();
                co_return; // cancelled
            }
        }
    }
    co_await startCapture();
}

GuiTask<> RecorderController::prepareScreen()
{
    // The screen's grabber and its picture memory are made while the
    // countdown runs; the start plans again and uses them when nothing moved.
    capture::ShareableContent content;
    auto fetch = [&content] { content = capture::fetchShareableContent(6); };
    if (!(co_await failureOffThread(this, std::move(fetch))).empty() || !phase_.is(RecorderPhase::Kind::countdown))
        co_return;
    try {
        const CapturePlan plan = planFor(content);
        screen_->prepare(plan.filter, plan.sourceRect);
    } catch (const std::exception&) {
        // The start plans again and says what is wrong.
    }
}

CapturePlan RecorderController::planFor(const capture::ShareableContent& content) const
{
    return planCapture(mode_, displayID_, windowID_, area_, content, platformScreens(content.displays),
                       static_cast<uint32_t>(getpid()));
}

GuiTask<> RecorderController::prepareCaptureForRecording()
{
    // Linux asks no permission for a microphone or a camera.
    const auto camera = recordingCamera();
    const auto mic = recordingMic();
    if (!camera && !mic)
        co_return;
    CaptureEngine* engine = capture_.get();
    auto configure = [engine, camera, mic](std::function<void()> done) {
        engine->configure(camera, mic, true, std::move(done));
    };
    co_await whenCalled(this, std::move(configure));
}

bool RecorderController::startStillWanted() const
{
    return phase_.is(RecorderPhase::Kind::setup) || phase_.is(RecorderPhase::Kind::countdown);
}

GuiTask<> RecorderController::waitForCameraFile()
{
    const auto finished = capture_->finished;
    auto isFinished = [finished] { return finished->get(); };
    co_await waitUntil(this, std::move(isFinished), 6);
}

GuiTask<> RecorderController::startCapture()
{
    capture::ShareableContent content;
    auto fetch = [&content] { content = capture::fetchShareableContent(6); };
    std::string failure = co_await failureOffThread(this, std::move(fetch));
    if (!failure.empty()) {
        co_await failStart(failure);
        co_return;
    }
    if (!startStillWanted())
        co_return; // cancelled while the screens were listed: nothing made yet

    CapturePlan plan;
    try {
        plan = planFor(content);
        captureFrame_ = plan.captureFrame;
        current_ = Recording::createNew();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!failure.empty()) {
        co_await failStart(failure);
        co_return;
    }
    const fs::path folder = current_->folder;
    // The record's room is set aside before any movie is written: the
    // movies may fill the disk, and the pointer, clicks and keys exist
    // nowhere else.
    try {
        record_ = std::make_unique<ReservedFile>(folder / RecordingMeta::fileName);
        growRecordRoom(0);
    } catch (const std::system_error& e) {
        logLine(std::string("Start: no room set aside for the take's record: ") + e.what());
    }

    takeRecordsCaptureFile_ = recordingCamera() || recordingMic();
    if (takeRecordsCaptureFile_) {
        co_await prepareCaptureForRecording();
        capture_->startRecording(folder / "capture.mov");
        CaptureEngine* engine = capture_.get();
        auto waitForStart = [engine] { engine->waitForStart(3); };
        co_await offThread(this, std::move(waitForStart));
    }
    if (!startStillWanted()) {
        logLine("Start: cancelled while the capture was starting");
        co_await removeStartedTake(false);
        co_return;
    }

    ScreenRecorder* screen = screen_.get();
    const bool systemAudio = systemAudio_;
    auto start = [screen, plan, systemAudio, folder] {
        screen->start(plan.filter, plan.width, plan.height, plan.sourceRect, systemAudio, folder / "screen.mov");
    };
    failure = co_await failureOffThread(this, std::move(start));
    if (!failure.empty()) {
        co_await failStart(failure);
        co_return;
    }
    // A cancel that came while the screen started must not leave a take
    // recording behind an idle recorder.
    if (!startStillWanted()) {
        logLine("Start: cancelled while the capture was starting");
        co_await removeStartedTake(true);
        co_return;
    }

    logger_->start(captureFrame_, recordKeys_);
    startedAt_ = std::chrono::steady_clock::now();
    setElapsed(0);
    setPaused(false);
    pausedAt_.reset();
    pausedTotal_ = 0;
    setPhase(RecorderPhase::recording());
    if (PrompterLink* prompter = prompterLink())
        prompter->recordingStarted(recordingMic());
    timer_.start();
    // A file that failed while the take started (a disk already full) ends
    // it as a failure from now on would.
    if (screen_->failure->get() || (takeRecordsCaptureFile_ && capture_->failure->get()))
        detach(stopRecording(false));
}

GuiTask<> RecorderController::failStart(const std::string& reason)
{
    co_await removeStartedTake(false);
    setPhase(RecorderPhase::setup());
    cancelSetup();
    setStatus(QStringLiteral("Couldn't start recording: ") + QString::fromStdString(reason));
}

GuiTask<> RecorderController::removeStartedTake(bool screenStarted)
{
    if (screenStarted) {
        ScreenRecorder* screen = screen_.get();
        auto stop = [screen] { screen->stop(); };
        co_await offThread(this, std::move(stop));
    }
    capture_->stopRecording();
    co_await waitForCameraFile();
    record_.reset();
    if (current_) {
        std::error_code ignored;
        fs::remove_all(current_->folder, ignored);
        current_.reset();
    }
}

void RecorderController::growRecordRoom(std::size_t entries)
{
    // An entry's text is under 128 bytes. The room runs ahead of the log by a
    // quarter (64 KiB at least), so it grows now and then, not every tick.
    const std::uintmax_t needed = 4096 + 128 * std::uintmax_t(entries);
    if (record_ && record_->reserved() < needed)
        record_->reserve(needed + std::max<std::uintmax_t>(64 * 1024, needed / 4));
}

void RecorderController::tickElapsed()
{
    growRecordRoom(logger_->cursorSamples().size() + logger_->clicks().size() + logger_->keys().size()
                   + logger_->typing().size());
    if (isPaused_)
        return;
    setElapsed(secondsSince(startedAt_) - pausedTotal_);
}

GuiTask<> RecorderController::togglePause()
{
    if (!phase_.is(RecorderPhase::Kind::recording) || isTogglingPause_)
        co_return;
    FlagGuard toggling(isTogglingPause_);
    ScreenRecorder* screen = screen_.get();
    if (!isPaused_) {
        setPaused(true);
        setPrompterPaused(true);
        pausedAt_ = std::chrono::steady_clock::now();
        capture_->pauseRecording();
        auto pause = [screen] { screen->pause(); };
        co_await offThread(this, std::move(pause));
        logLine("Paused");
        co_return;
    }
    capture_->resumeRecording();
    auto resume = [screen] { screen->resume(); };
    const std::string failure = co_await failureOffThread(this, std::move(resume));
    if (failure.empty()) {
        if (pausedAt_)
            pausedTotal_ += secondsSince(*pausedAt_);
        pausedAt_.reset();
        setPaused(false);
        setPrompterPaused(false);
        logLine("Resumed");
        co_return;
    }
    setStatus(QStringLiteral("Couldn't resume: ") + QString::fromStdString(failure));
    co_await stopRecording(false);
}

void RecorderController::writeRecord(const Recording& take, const std::vector<PartSpan>& spans)
{
    RecordingMeta meta;
    meta.created = dateNow();
    const auto screenStart = screen_->startTime->get();
    // The engine keeps the start of the last file it wrote, which may be an
    // earlier take's when this one recorded neither camera nor microphone.
    if (const auto cameraStart = capture_->startTime->get(); cameraStart && takeRecordsCaptureFile_)
        meta.captureOffset = *cameraStart - screenStart.value_or(0);
    meta.cursorHidden = true;
    for (const ClickEvent& c : logger_->clicks())
        if (const auto t = screenTime(c.t, spans))
            meta.clicks.push_back({*t, c.x, c.y});
    for (const CursorSample& s : logger_->cursorSamples())
        if (const auto t = screenTime(s.t, spans))
            meta.cursor.push_back({*t, s.x, s.y});
    for (const KeyPress& k : logger_->keys())
        if (const auto t = screenTime(k.t, spans))
            meta.keys.push_back({*t, k.label});
    for (double typed : logger_->typing())
        if (const auto t = screenTime(typed, spans))
            meta.typing.push_back(*t);
    // Pointer, clicks and keys exist nowhere else: a record that cannot be
    // written is said, not dropped in silence. The first one written goes
    // into the room set aside for it.
    try {
        const std::string bytes = encode(meta);
        auto file = std::move(record_);
        if (!file)
            file = std::make_unique<ReservedFile>(take.folder / RecordingMeta::fileName);
        file->commit(bytes);
    } catch (const std::exception& e) {
        logLine(std::string("Stop: couldn't write the take's record: ") + e.what());
        setStatus(QStringLiteral("Couldn't save the take's record: ") + QString::fromUtf8(e.what()));
    }
}

GuiTask<> RecorderController::stopRecording(bool discard)
{
    if (!phase_.is(RecorderPhase::Kind::recording) || !current_)
        co_return;
    const Recording take = *current_;
    setPhase(RecorderPhase::finishing());
    setPaused(false);
    timer_.stop();
    logger_->stop();

    logLine("Stop: stopping camera and screen");
    capture_->stopRecording();
    ScreenRecorder* screen = screen_.get();
    auto stopScreen = [screen] { screen->stop(); };
    co_await offThread(this, std::move(stopScreen));
    logLine("Stop: screen stopped");
    co_await waitForCameraFile();
    logLine("Stop: camera stopped, saving");

    const auto parts = screen_->parts();
    std::vector<PartSpan> spans = singleSpan(screen_->startTime->get());
    if (parts.size() >= 2 && !discard) {
        // Saved before the join too: a quit that cuts a long join short still
        // leaves the record a failed join leaves.
        writeRecord(take, spans);
        std::vector<std::optional<double>> lengths;
        auto join = [parts, &lengths] { lengths = ScreenRecorder::join(parts); };
        const std::string failure = co_await failureOffThread(this, std::move(join));
        if (failure.empty()) {
            spans = joinedSpans(screen_->partStarts->get(), lengths);
            logLine("Stop: joined " + std::to_string(parts.size()) + " parts");
        } else {
            setStatus(QStringLiteral("Couldn't join the paused parts: ") + QString::fromStdString(failure));
        }
    }
    writeRecord(take, spans);

    restoreMainWindows();
    closePanels();
    capture_->configure(std::nullopt, std::nullopt, false);
    setPhase(RecorderPhase::idle());
    current_.reset();

    if (discard) {
        desktop::moveToTrash(take.folder);
        co_return;
    }
    auto failure = screen_->failure->get();
    if (!failure && takeRecordsCaptureFile_)
        failure = capture_->failure->get();
    if (failure)
        setStatus(QStringLiteral("Recording ended with an error: ") + QString::fromStdString(*failure));
    std::error_code ignored;
    if (fs::exists(take.folder / "screen.mov", ignored)) {
        logLine("Stop: opening the editor");
        if (onFinished)
            onFinished(take);
    } else {
        logLine("Stop: no screen file was written");
        if (!failure)
            setStatus(QStringLiteral("Recording ended with an error: no screen video was written."));
    }
}

GuiTask<> RecorderController::toggleFromShortcut()
{
    switch (phase_.kind) {
    case RecorderPhase::Kind::idle:
        co_await beginSetup();
        if (phase_.is(RecorderPhase::Kind::setup))
            co_await record();
        break;
    case RecorderPhase::Kind::setup:
        co_await record();
        break;
    case RecorderPhase::Kind::countdown:
        cancelSetup();
        break;
    case RecorderPhase::Kind::recording:
        co_await stopRecording(false);
        break;
    case RecorderPhase::Kind::finishing:
        break;
    }
}

GuiTask<> RecorderController::prepareToQuit()
{
    logLine("Quit: preparing (phase: " + phase_.name() + ")");
    switch (phase_.kind) {
    case RecorderPhase::Kind::idle:
        break;
    case RecorderPhase::Kind::setup:
    case RecorderPhase::Kind::countdown:
        cancelSetup();
        break;
    case RecorderPhase::Kind::recording:
        co_await stopRecording(false);
        break;
    case RecorderPhase::Kind::finishing: {
        auto isIdle = [this] { return phase_.is(RecorderPhase::Kind::idle); };
        co_await waitUntil(this, std::move(isIdle), 10);
        break;
    }
    }
    CaptureEngine* engine = capture_.get();
    auto shutdown = [engine] { engine->shutdown(4); };
    co_await offThread(this, std::move(shutdown));
    logLine("Quit: camera released");
}

} // namespace quorbel
