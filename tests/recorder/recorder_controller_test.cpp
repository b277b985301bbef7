// The recorder controller on the real X display, sound server and test
// camera: its phases and what each refuses, starting, pausing, stopping and
// throwing takes away, and what lands in the take folder.
#include "support/full_disk.h"
#include "editor/model/editor_model.h"
#include "model/json_support.h"
#include "model/recording_meta.h"
#include "platform/av/media_test_support.h"
#include "recorder/recorder_fixture.h"
#include "platform/capture/camera_input.h"
#include "recording/capture_engine.h"
#include "recording/screen_recorder.h"

#include <QApplication>

#include <algorithm>
#include <fstream>

namespace quorbel::test {
namespace {

namespace fs = std::filesystem;
using Kind = RecorderPhase::Kind;

// A recorder with a main window to stand in for, in a home of its own.
class Session {
public:
    explicit Session(bool camera = false)
    {
        if (camera)
            useTestCamera();
        else
            unsetenv("QUORBEL_TESTCAMERA");
        main.setWindowTitle(QStringLiteral("main"));
        main.resize(400, 300);
        main.show();
        recorder = std::make_unique<RecorderController>();
        recorder->onFinished = [this](const Recording& take) { finished.push_back(take); };
    }
    ~Session() { bringToRest(*recorder); }

    void setUp(bool camera = false)
    {
        ASSERT_TRUE(finish(recorder->beginSetup()));
        ASSERT_TRUE(recorder->phase().is(Kind::setup));
        recorder->setUseCountdown(false);
        recorder->setCameraOn(camera);
        recorder->setMicOn(camera);
    }
    void startRecording()
    {
        ASSERT_TRUE(finish(recorder->record()));
        ASSERT_TRUE(recorder->phase().is(Kind::recording)) << recorder->status().value_or("").toStdString();
    }
    std::vector<fs::path> takes() const { return folders(home.takes()); }
    // Another program's window as what to record.
    void chooseWindow(uint32_t window)
    {
        ASSERT_TRUE(finish(recorder->refresh()));
        recorder->setWindowID(window);
        recorder->selectMode(CaptureMode::window);
    }
    int toolbars() const
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "toolbar" && !w->testAttribute(Qt::WA_WState_Hidden))
                ++n;
        return n;
    }

    RecorderHome home;
    QWidget main;
    std::unique_ptr<RecorderController> recorder;
    std::vector<Recording> finished;
};

RecordingMeta readMeta(const fs::path& folder)
{
    const auto text = readFile(folder / "meta.json");
    EXPECT_TRUE(text) << folder;
    auto meta = decodeRecordingMeta(text.value_or("{}"));
    return meta.value_or(RecordingMeta {});
}

// The room set aside for a take's record: its pending files of "meta.json".
std::vector<fs::path> recordRooms(const fs::path& folder)
{
    std::vector<fs::path> rooms;
    for (const fs::path& p : folders(folder)) {
        const std::string name = p.filename().string();
        if (name.starts_with(".meta.json.") && name.ends_with(".part"))
            rooms.push_back(p);
    }
    return rooms;
}

TEST(RecorderController, StartsIdleWithDefaultsAndKeepsOnlyTheKeySwitch)
{
    RecorderHome home;
    {
        RecorderController fresh;
        EXPECT_EQ(RecorderController::shared(), &fresh);
        EXPECT_TRUE(fresh.phase().is(Kind::idle));
        EXPECT_EQ(fresh.mode(), CaptureMode::display);
        EXPECT_TRUE(fresh.cameraOn());
        EXPECT_TRUE(fresh.micOn());
        EXPECT_FALSE(fresh.systemAudio());
        EXPECT_TRUE(fresh.useCountdown());
        EXPECT_FALSE(fresh.recordKeys()) << "absent key";
        fresh.setRecordKeys(true);
        fresh.setUseCountdown(false);
    }
    RecorderController again;
    EXPECT_TRUE(again.recordKeys());
    EXPECT_TRUE(again.useCountdown()) << "only recordKeys outlives a run";
    EXPECT_FALSE(again.recordingCamera()) << "no camera chosen yet";
    again.setMicID("mic");
    again.setMicOn(false);
    EXPECT_FALSE(again.recordingMic());
    again.setMicOn(true);
    EXPECT_EQ(again.recordingMic(), std::optional<std::string>("mic"));
}

TEST(RecorderController, EachPhaseRefusesWhatItDoesNotAllow)
{
    QUORBEL_NEEDS_X();
    Session s;
    auto& r = *s.recorder;
    // Idle: nothing but a setup.
    finish(r.record());
    finish(r.togglePause());
    finish(r.stopRecording(false));
    r.cancelSetup();
    EXPECT_TRUE(r.phase().is(Kind::idle));
    EXPECT_TRUE(s.takes().empty());

    // Setup: the toolbar stands in for the hidden main window.
    s.setUp();
    EXPECT_FALSE(s.main.isVisible());
    EXPECT_EQ(s.toolbars(), 1);
    finish(r.beginSetup());
    finish(r.togglePause());
    finish(r.stopRecording(false));
    EXPECT_TRUE(r.phase().is(Kind::setup));
    EXPECT_EQ(s.toolbars(), 1);

    // Recording: no second start, no cancel.
    s.startRecording();
    finish(r.record());
    r.cancelSetup();
    finish(r.beginSetup());
    EXPECT_TRUE(r.phase().is(Kind::recording));
    EXPECT_EQ(s.takes().size(), 1u);

    // Finishing: a second stop does nothing; the first one ends in idle.
    auto first = r.stopRecording(false);
    EXPECT_TRUE(r.phase().is(Kind::finishing));
    auto second = r.stopRecording(false);
    EXPECT_TRUE(second.isDone());
    ASSERT_TRUE(finish(first));
    EXPECT_TRUE(r.phase().is(Kind::idle));
    EXPECT_TRUE(s.main.isVisible()) << "the main window is back";
    EXPECT_EQ(s.toolbars(), 0);
    ASSERT_EQ(s.finished.size(), 1u);
    EXPECT_TRUE(fs::exists(s.finished[0].folder / "screen.mov"));
}

TEST(RecorderController, ASecondNewRecordingWhileListingOpensNoSecondToolbar)
{
    QUORBEL_NEEDS_X();
    Session s;
    auto first = s.recorder->beginSetup();
    auto second = s.recorder->beginSetup();
    ASSERT_TRUE(finish(first));
    ASSERT_TRUE(finish(second));
    pumpFor(0.2);
    EXPECT_TRUE(s.recorder->phase().is(Kind::setup));
    EXPECT_EQ(s.toolbars(), 1);
}

TEST(RecorderController, CountdownCountsAndACancelEndsItWithoutATake)
{
    QUORBEL_NEEDS_X();
    Session s;
    s.setUp();
    s.recorder->setUseCountdown(true);
    std::vector<int> seen;
    QObject::connect(s.recorder.get(), &RecorderController::phaseChanged, [&] {
        if (s.recorder->phase().is(Kind::countdown))
            seen.push_back(s.recorder->phase().secondsLeft);
    });
    auto recording = s.recorder->record();
    ASSERT_TRUE(pumpUntil([&] { return s.recorder->phase() == RecorderPhase::countdown(2); }, 10));
    auto again = s.recorder->record(); // a second Record during the countdown
    EXPECT_TRUE(again.isDone());
    s.recorder->cancelSetup();
    EXPECT_TRUE(s.recorder->phase().is(Kind::idle));
    // The countdown notices within its second and gives up.
    ASSERT_TRUE(finish(recording, 5));
    EXPECT_EQ(seen, (std::vector<int> {3, 2}));
    EXPECT_TRUE(s.takes().empty());
    EXPECT_TRUE(s.main.isVisible());
}

TEST(RecorderController, ADoubleRecordMakesOneTake)
{
    QUORBEL_NEEDS_X();
    Session s;
    s.setUp();
    auto first = s.recorder->record();
    auto second = s.recorder->record();
    EXPECT_TRUE(second.isDone());
    ASSERT_TRUE(finish(first));
    EXPECT_TRUE(s.recorder->phase().is(Kind::recording));
    EXPECT_EQ(s.takes().size(), 1u);
}

TEST(RecorderController, AWindowThatVanishedFailsTheStartAndLeavesNoFolder)
{
    QUORBEL_NEEDS_X();
    Session s;
    auto painter = std::make_unique<Painter>(QStringList {"solid", "200", "200", "400", "300", "3366cc"});
    ASSERT_TRUE(painter->ready());
    s.setUp();
    s.chooseWindow(painter->window());
    ASSERT_TRUE(s.recorder->selectedWindow());
    EXPECT_EQ(RecorderController::windowLabel(*s.recorder->selectedWindow()), "Painter \u2014 painter solid");
    painter.reset();
    ASSERT_TRUE(finish(s.recorder->record()));
    EXPECT_TRUE(s.recorder->phase().is(Kind::idle));
    EXPECT_EQ(s.recorder->status(), QStringLiteral("Couldn't start recording: That window is no longer available."));
    EXPECT_TRUE(s.takes().empty());
    EXPECT_TRUE(s.main.isVisible());
}

TEST(RecorderController, WindowsOfferedAreOtherProgramsNormalWindowsLargeEnough)
{
    QUORBEL_NEEDS_X();
    Session s;
    Painter big({"solid", "100", "100", "161", "121", "ff0000"});
    Painter exact({"solid", "400", "100", "160", "120", "00ff00"});
    XClient own; // a window of this process: never offered
    own.ownWindow(700, 100, 300, 300, 0x0000ff);
    ASSERT_TRUE(big.ready() && exact.ready());
    ASSERT_TRUE(finish(s.recorder->refresh()));
    std::vector<uint32_t> ids;
    for (const auto& w : s.recorder->windows())
        ids.push_back(w.windowID);
    EXPECT_EQ(ids, (std::vector<uint32_t> {big.window()}));
    // Labels: the application, an em dash and the title; plain names alone.
    capture::WindowInfo untitled;
    untitled.application.name = "Files";
    EXPECT_EQ(RecorderController::windowLabel(untitled), "Files");
    capture::WindowInfo orphan;
    orphan.title = "Loose";
    EXPECT_EQ(RecorderController::windowLabel(orphan), "Window \u2014 Loose");
}

TEST(RecorderController, APausedTakeIsJoinedAndLeavesOutWhatHappenedInThePause)
{
    QUORBEL_NEEDS_X();
    Session s(true);
    s.setUp(true);
    ASSERT_FALSE(s.recorder->cameras().empty());
    ASSERT_EQ(s.recorder->cameraID(), capture::kTestCameraID);
    s.startRecording();
    XClient x;
    pumpFor(1.0);
    x.click(100, 100); // before the pause
    pumpFor(0.8);
    ASSERT_TRUE(finish(s.recorder->togglePause()));
    EXPECT_TRUE(s.recorder->isPaused());
    const double pausedElapsed = s.recorder->elapsed();
    x.click(200, 200); // during the pause: not part of the take
    pumpFor(1.0);
    EXPECT_NEAR(s.recorder->elapsed(), pausedElapsed, 0.01) << "the time stands still while paused";
    ASSERT_TRUE(finish(s.recorder->togglePause()));
    EXPECT_FALSE(s.recorder->isPaused());
    pumpFor(0.8);
    x.click(300, 300); // after the pause
    pumpFor(0.8);
    const fs::path folder = s.recorder->current()->folder;
    EXPECT_TRUE(fs::exists(folder / "screen-part2.mov"));
    ASSERT_TRUE(finish(s.recorder->stopRecording(false)));

    EXPECT_FALSE(fs::exists(folder / "screen-part2.mov")) << "joined into screen.mov";
    const RecordingMeta meta = readMeta(folder);
    EXPECT_TRUE(meta.cursorHidden);
    std::vector<int> xs;
    for (const auto& c : meta.clicks)
        xs.push_back(static_cast<int>(std::lround(c.x * 1920)));
    EXPECT_EQ(xs, (std::vector<int> {100, 300}));
    const double length = probeDuration(folder / "screen.mov");
    ASSERT_EQ(meta.clicks.size(), 2u);
    EXPECT_GT(meta.clicks[0].t, 0.5);
    EXPECT_LT(meta.clicks[1].t, length);
    EXPECT_GT(meta.clicks[1].t, meta.clicks[0].t + 0.8);
    // The camera started first, so it starts before the screen.
    EXPECT_LT(meta.captureOffset, 0);
    EXPECT_GT(meta.captureOffset, -3.5);
    EXPECT_GT(probeDuration(folder / "capture.mov"), 2.5);
    ASSERT_EQ(s.finished.size(), 1u);
}

TEST(RecorderController, ATakeWithoutCameraOrMicrophoneHasNoCameraOffset)
{
    QUORBEL_NEEDS_X();
    Session s(true);
    // A take with the camera first: its file's start is the camera engine's last.
    s.setUp(true);
    s.startRecording();
    pumpFor(0.5);
    ASSERT_TRUE(finish(s.recorder->stopRecording(false)));
    ASSERT_EQ(s.finished.size(), 1u);
    EXPECT_NE(readMeta(s.finished[0].folder).captureOffset, 0);
    // The next take records neither: nothing of the earlier camera file counts.
    s.setUp(false);
    s.startRecording();
    pumpFor(0.5);
    ASSERT_TRUE(finish(s.recorder->stopRecording(false)));
    ASSERT_EQ(s.finished.size(), 2u);
    EXPECT_FALSE(fs::exists(s.finished[1].folder / "capture.mov"));
    EXPECT_EQ(readMeta(s.finished[1].folder).captureOffset, 0);
}

TEST(RecorderController, ADiscardedTakeGoesToTheTrashWithItsRecord)
{
    QUORBEL_NEEDS_X();
    Session s;
    s.setUp();
    s.startRecording();
    const fs::path folder = s.recorder->current()->folder;
    pumpFor(0.5);
    ASSERT_TRUE(finish(s.recorder->togglePause()));
    ASSERT_TRUE(finish(s.recorder->stopRecording(true)));
    EXPECT_FALSE(fs::exists(folder));
    const fs::path trashed = s.home.home().home() / ".local/share/Trash/files" / folder.filename();
    EXPECT_TRUE(fs::exists(trashed / "meta.json"));
    EXPECT_TRUE(fs::exists(trashed / "screen.mov"));
    EXPECT_TRUE(s.finished.empty());
    EXPECT_FALSE(s.recorder->status());
}

TEST(RecorderController, ARecordThatCannotBeWrittenIsSaid)
{
    QUORBEL_NEEDS_X();
    Session s;
    s.setUp();
    s.startRecording();
    const fs::path folder = s.recorder->current()->folder;
    // A folder where the record belongs: nothing can be renamed over it.
    fs::create_directory(folder / "meta.json");
    pumpFor(0.3);
    ASSERT_TRUE(finish(s.recorder->stopRecording(false)));
    ASSERT_TRUE(s.recorder->status());
    EXPECT_TRUE(s.recorder->status()->startsWith("Couldn't save the take's record: "))
        << s.recorder->status()->toStdString();
    EXPECT_EQ(s.finished.size(), 1u) << "the movie is still opened";
}

// A take's record is written whole at its stop whatever became of the room
// set aside for it: another Quorbel opening the take meanwhile removes only
// the room a killed recording left, not the one the recording holds, and a
// room removed all the same costs only the room.
TEST(RecorderController, ARecordIsWrittenWholeWhateverBecameOfItsRoom)
{
    QUORBEL_NEEDS_X();
    struct Case {
        const char* what;
        void (*midway)(const fs::path& take, const fs::path& room);
    };
    const Case cases[] = {
        {"the take opened in another Quorbel's editor",
         [](const fs::path& take, const fs::path& room) {
             const fs::path leftover = take / ".meta.json.0123456789abcdef.part";
             std::ofstream(leftover, std::ios::binary) << std::string(69632, '\0');
             EditorModel editor(Recording {take});
             EXPECT_TRUE(fs::exists(room)) << "the recording's room stays";
             EXPECT_FALSE(fs::exists(leftover)) << "the killed recording's room goes";
             editor.teardown();
         }},
        {"the room removed", [](const fs::path&, const fs::path& room) { fs::remove(room); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A failed check ends its case only.
        [&] {
            Session s;
            // The pointer walks across the display for 2 s, from (110, 110) to
            // (390, 310); the case acts on the room after the first second.
            XClient x;
            x.move(110, 110);
            s.setUp();
            s.startRecording();
            ASSERT_TRUE(s.recorder->current());
            const fs::path folder = s.recorder->current()->folder;
            for (int i = 1; i <= 20; ++i) {
                x.move(110 + 14 * i, 110 + 10 * i);
                pumpFor(0.1);
                if (i == 10) {
                    const auto rooms = recordRooms(folder);
                    ASSERT_EQ(rooms.size(), 1u) << "the room set aside at the start";
                    c.midway(folder, rooms.front());
                }
            }
            ASSERT_TRUE(finish(s.recorder->stopRecording(false)));
            EXPECT_FALSE(s.recorder->status()) << s.recorder->status()->toStdString();
            EXPECT_EQ(s.finished.size(), 1u);

            const auto meta = decodeRecordingMeta(readFile(folder / "meta.json").value_or(""));
            ASSERT_TRUE(meta) << "meta.json decodes";
            ASSERT_GE(meta->cursor.size(), 20u);
            EXPECT_LT(meta->cursor.front().t, 0.3);
            const auto last = std::find_if(meta->cursor.begin(), meta->cursor.end(), [](const CursorSample& p) {
                return std::abs(p.x * 1920 - 390) < 1 && std::abs(p.y * 1080 - 310) < 1;
            });
            EXPECT_NE(last, meta->cursor.end()) << "the walk's last step is in the record";
            EXPECT_TRUE(std::isfinite(meta->captureOffset));
            EXPECT_TRUE(recordRooms(folder).empty()) << "no room is left behind";
        }();
    }
}

TEST(RecorderController, ATakeWithoutItsScreenMovieSaysSo)
{
    QUORBEL_NEEDS_X();
    Session s;
    s.setUp();
    s.startRecording();
    const fs::path folder = s.recorder->current()->folder;
    pumpFor(0.3);
    fs::remove(folder / "screen.mov");
    ASSERT_TRUE(finish(s.recorder->stopRecording(false)));
    EXPECT_EQ(s.recorder->status(),
              QStringLiteral("Recording ended with an error: no screen video was written."));
    EXPECT_TRUE(s.finished.empty());
    EXPECT_TRUE(fs::exists(folder / "meta.json")) << "the folder stays with its record";
}

TEST(RecorderController, ACancelWhileTheCaptureStartsLeavesNothingRecording)
{
    QUORBEL_NEEDS_X();
    Session s(true);
    s.setUp(true);
    auto recording = s.recorder->record();
    // The take's folder exists once the capture is being started.
    ASSERT_TRUE(pumpUntil([&] { return s.recorder->current().has_value(); }, 20));
    const fs::path folder = s.recorder->current()->folder;
    s.recorder->cancelSetup();
    ASSERT_TRUE(finish(recording, 30));
    EXPECT_TRUE(s.recorder->phase().is(Kind::idle));
    EXPECT_FALSE(fs::exists(folder));
    const int grabbed = s.recorder->screen().framesGrabbed();
    pumpFor(0.5);
    EXPECT_EQ(s.recorder->screen().framesGrabbed(), grabbed) << "the screen is not grabbed any more";
    EXPECT_TRUE(s.recorder->capture().finished->get());
}

TEST(RecorderController, TheShortcutMovesATakeOnAStepFromEveryPhase)
{
    QUORBEL_NEEDS_X();
    Session s;
    s.recorder->setCameraOn(false);
    s.recorder->setMicOn(false);
    // Idle: set up and count down at once.
    auto toggle = s.recorder->toggleFromShortcut();
    ASSERT_TRUE(pumpUntil([&] { return s.recorder->phase().is(Kind::countdown); }, 20));
    // Counting down: cancelled.
    finish(s.recorder->toggleFromShortcut());
    EXPECT_TRUE(s.recorder->phase().is(Kind::idle));
    ASSERT_TRUE(finish(toggle, 5));
    EXPECT_TRUE(s.takes().empty());
    // Without the countdown straight into recording, then stopped and kept.
    s.recorder->setUseCountdown(false);
    ASSERT_TRUE(finish(s.recorder->toggleFromShortcut()));
    EXPECT_TRUE(s.recorder->phase().is(Kind::recording));
    pumpFor(0.5);
    ASSERT_TRUE(finish(s.recorder->toggleFromShortcut()));
    EXPECT_TRUE(s.recorder->phase().is(Kind::idle));
    ASSERT_EQ(s.finished.size(), 1u);
    EXPECT_TRUE(fs::exists(s.finished[0].folder / "meta.json"));
}

TEST(RecorderController, QuittingStopsAndKeepsATakeAndReleasesTheCamera)
{
    QUORBEL_NEEDS_X();
    Session s(true);
    s.setUp(true);
    s.startRecording();
    pumpFor(0.8);
    ASSERT_TRUE(finish(s.recorder->prepareToQuit()));
    EXPECT_TRUE(s.recorder->phase().is(Kind::idle));
    ASSERT_EQ(s.finished.size(), 1u);
    for (const char* file : {"screen.mov", "capture.mov", "meta.json"})
        EXPECT_TRUE(fs::exists(s.finished[0].folder / file)) << file;
    EXPECT_FALSE(s.recorder->capture().session->isRunning());
}

TEST(RecorderController, AWindowClosedDuringItsTakeEndsTheTakeWithItsReason)
{
    QUORBEL_NEEDS_X();
    Session s;
    auto painter = std::make_unique<Painter>(QStringList {"solid", "300", "200", "400", "300", "cc6633"});
    ASSERT_TRUE(painter->ready());
    s.setUp();
    s.chooseWindow(painter->window());
    s.startRecording();
    pumpFor(0.5);
    painter.reset();
    ASSERT_TRUE(pumpUntil([&] { return s.recorder->phase().is(Kind::idle); }, 20));
    ASSERT_EQ(s.finished.size(), 1u);
    ASSERT_TRUE(s.recorder->status());
    EXPECT_TRUE(s.recorder->status()->startsWith("Recording ended with an error: "));
}

TEST(RecorderController, AFullDiskEndsTheTakeAtOnceAndKeepsWhatWasRecorded)
{
    QUORBEL_NEEDS_X();
    Session s;
    if (!FullDisk::mayMount())
        GTEST_SKIP() << FullDisk::kNeedsRoot;
    FullDisk disk(std::size_t(32) << 20, s.home.takes());
    ASSERT_EQ(disk.error(), "");
    const QRect area(100, 100, 320, 240);
    XClient x;
    x.move(area.x() + 10, area.y() + 10);
    s.setUp();
    s.recorder->setArea(QRectF(area));
    s.recorder->setMode(CaptureMode::area);
    s.startRecording();
    const fs::path folder = s.recorder->current()->folder;
    // The pointer walks across the area for 2 s; then the disk is full.
    for (int i = 1; i <= 20; ++i) {
        pumpFor(0.1);
        x.move(area.x() + 10 + 14 * i, area.y() + 10 + 10 * i);
    }
    ASSERT_TRUE(disk.fill());
    const auto& failure = s.recorder->screen().failure;
    ASSERT_TRUE(pumpUntil([&] { return failure->get().has_value(); }, 30)) << "the screen's file fails";
    EXPECT_TRUE(pumpUntil([&] { return !s.recorder->phase().is(Kind::recording); }, 20))
        << "the take ends by itself";
    ASSERT_TRUE(pumpUntil([&] { return s.recorder->phase().is(Kind::idle); }, 20));
    EXPECT_EQ(s.recorder->status(), QStringLiteral("Recording ended with an error: the disk is full."));
    EXPECT_TRUE(s.main.isVisible()) << "the main window is back to show why";

    // Everything up to the failure is kept: the record whole, the movie readable.
    const auto meta = decodeRecordingMeta(readFile(folder / "meta.json").value_or(""));
    ASSERT_TRUE(meta) << "meta.json decodes";
    ASSERT_GE(meta->cursor.size(), 20u);
    EXPECT_LT(meta->cursor.front().t, 0.3);
    EXPECT_GT(meta->cursor.back().t, 1.9);
    const auto walked = std::find_if(meta->cursor.begin(), meta->cursor.end(), [&](const CursorSample& c) {
        return std::abs(c.x * area.width() - 290) < 1 && std::abs(c.y * area.height() - 210) < 1;
    });
    EXPECT_NE(walked, meta->cursor.end()) << "the walk's last step is in the record";
    EXPECT_GT(probeDuration(folder / "screen.mov"), 0.9);

    // A take started on a disk that is full ends as soon as it starts.
    ASSERT_TRUE(disk.fill()); // the room the record did not need is free again
    s.setUp();
    ASSERT_TRUE(finish(s.recorder->record()));
    ASSERT_TRUE(pumpUntil([&] { return s.recorder->phase().is(Kind::idle); }, 5)) << s.recorder->phase().name();
    EXPECT_EQ(s.recorder->status(), QStringLiteral("Recording ended with an error: the disk is full."));
}

} // namespace
} // namespace quorbel::test
