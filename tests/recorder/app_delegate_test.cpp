// The application as a whole, in this process: the global Ctrl+Shift+2 hot
// key pressed through XTest, the one quit request (Quit, closing the main
// window) and what it does to a take in progress.
#include "app/app_delegate.h"
#include "app/main_window.h"
#include "app/quorbel_app.h"
#include "app/router.h"
#include "editor/model/editor_model.h"
#include "editor/window/editor_hooks.h"
#include "model/json_support.h"
#include "model/recording_meta.h"
#include "recorder/recorder_fixture.h"
#include "platform/desktop/window_manager.h"
#include "recording/capture_engine.h"

// xcb's XKB header names a field "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <QMenuBar>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace quorbel::test {
namespace {

namespace fs = std::filesystem;
using Kind = RecorderPhase::Kind;

struct App {
    // `plugIn` fills the shell's hooks before the window first shows.
    explicit App(const std::function<void(QuorbelApp&)>& plugIn = {})
    {
        unsetenv("QUORBEL_TESTCAMERA");
        unsetenv("QUORBEL_AUTORECORD");
        if (plugIn)
            plugIn(app);
        app.show();
        app.delegate()->setTerminate([this] { ++terminated; });
        recorder().setCameraOn(false);
        recorder().setMicOn(false);
        pumpFor(0.3);
    }
    ~App() { bringToRest(recorder()); }
    RecorderController& recorder() { return *app.recorder(); }
    QAction* quitAction()
    {
        for (QAction* menu : app.mainWindow()->menuBar()->actions())
            if (menu->menu())
                for (QAction* a : menu->menu()->actions())
                    if (a->text() == "Quit")
                        return a;
        return nullptr;
    }
    std::vector<fs::path> takes() const { return folders(home.takes()); }

    RecorderHome home;
    QuorbelApp app;
    int terminated = 0;
};

// Ctrl+Shift+2 pressed, held for `seconds` (long enough and the server
// repeats the press), and released.
void pressRecordShortcut(XClient& x, double seconds = 0)
{
    x.key(XKB_KEY_Control_L, true);
    x.key(XKB_KEY_Shift_L, true);
    x.key(XKB_KEY_2, true);
    if (seconds > 0)
        pumpFor(seconds);
    x.key(XKB_KEY_2, false);
    x.key(XKB_KEY_Shift_L, false);
    x.key(XKB_KEY_Control_L, false);
}

// Qt asks the server for detectable auto-repeat (a held key repeats its press
// alone); without it each repeat is a release and a press at one time.
void setDetectableAutoRepeat(bool on)
{
    xcb_connection_t* c = desktop::xConnection();
    const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    std::free(xcb_xkb_per_client_flags_reply(
        c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flag, on ? flag : 0, 0, 0, 0), nullptr));
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(AppDelegate, TheHotKeyMovesATakeOnFromAnywhere)
{
    QUORBEL_NEEDS_X();
    App a;
    ASSERT_TRUE(a.app.delegate()->hasRecordHotkey());
    auto& r = a.recorder();
    XClient x;
    // Idle: the toolbar comes up and the countdown starts.
    pressRecordShortcut(x);
    ASSERT_TRUE(pumpUntil([&] { return r.phase().is(Kind::countdown); }, 20));
    EXPECT_FALSE(a.app.mainWindow()->isVisible());
    // Counting down: cancelled, the main window back.
    pressRecordShortcut(x);
    ASSERT_TRUE(pumpUntil([&] { return r.phase().is(Kind::idle); }, 10));
    EXPECT_TRUE(pumpUntil([&] { return a.app.mainWindow()->isVisible(); }, 5));
    pumpFor(1.2); // the countdown notices the cancel at the end of its second

    // Without the countdown: straight into recording, then stopped and kept.
    r.setUseCountdown(false);
    r.setRecordKeys(true);
    pressRecordShortcut(x);
    ASSERT_TRUE(pumpUntil([&] { return r.phase().is(Kind::recording); }, 20));
    pumpFor(0.5);
    // A shortcut pressed in another program is part of the take...
    x.key(XKB_KEY_Control_L, true);
    x.key(XKB_KEY_s, true);
    x.key(XKB_KEY_s, false);
    x.key(XKB_KEY_Control_L, false);
    pumpFor(0.5);
    // ...the recorder's own key is not.
    pressRecordShortcut(x);
    ASSERT_TRUE(pumpUntil([&] { return r.phase().is(Kind::idle); }, 30));
    ASSERT_EQ(a.takes().size(), 1u);
    const auto meta = decodeRecordingMeta(readFile(a.takes()[0] / "meta.json").value_or(""));
    ASSERT_TRUE(meta);
    std::vector<std::string> labels;
    for (const auto& k : meta->keys)
        labels.push_back(k.label);
    EXPECT_EQ(labels, (std::vector<std::string> {"\u2303S"}));
    EXPECT_EQ(a.terminated, 0);
}

TEST(AppDelegate, TheCrashReportIsOfferedOverTheMainWindowOnScreen)
{
    QUORBEL_NEEDS_X();
    // The window as the server has it when the start task asks about a crash.
    struct Seen {
        bool visible = false;
        bool exposed = false;
        int mapState = -1;
    };
    std::optional<Seen> seen;
    App a([&seen](QuorbelApp& app) {
        app.hooks().services.checkForCrashReport = [&seen, &app] {
            QWidget* window = app.mainWindow();
            xcb_connection_t* c = desktop::xConnection();
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                c, xcb_get_window_attributes(c, xcb_window_t(window->winId())), nullptr);
            seen = Seen {window->isVisible(), window->windowHandle() && window->windowHandle()->isExposed(),
                         attributes ? attributes->map_state : -1};
            std::free(attributes);
        };
    });
    ASSERT_TRUE(pumpUntil([&] { return seen.has_value(); }, 10));
    EXPECT_TRUE(seen->visible);
    EXPECT_TRUE(seen->exposed);
    EXPECT_EQ(seen->mapState, XCB_MAP_STATE_VIEWABLE);
}

TEST(AppDelegate, AHeldHotKeyIsOneStepAndTwoQuickPressesAreTwo)
{
    QUORBEL_NEEDS_X();
    for (const bool detectable : {true, false}) {
        SCOPED_TRACE(detectable ? "detectable auto-repeat" : "repeats as release and press");
        App a;
        auto& r = a.recorder();
        // Pressed in another program's window.
        Painter painter({"solid", "40", "40", "320", "200", "336699"});
        ASSERT_TRUE(painter.ready());
        XClient x;
        x.focus(painter.window());
        setDetectableAutoRepeat(detectable);
        std::vector<Kind> kinds;
        QObject::connect(&r, &RecorderController::phaseChanged, &r, [&] {
            if (kinds.empty() || kinds.back() != r.phase().kind)
                kinds.push_back(r.phase().kind);
        });
        LogCapture log;
        // Held past the repeat delay (0.66 s on Xvfb): one step, a countdown
        // that runs on.
        pressRecordShortcut(x, 2.0);
        pumpFor(0.3);
        EXPECT_EQ(occurrences(log.text(), "New recording pressed"), 1u);
        ASSERT_GE(kinds.size(), 2u);
        EXPECT_EQ(kinds[0], Kind::setup);
        EXPECT_EQ(kinds[1], Kind::countdown);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Kind::idle), 0) << "a repeat cancelled the countdown";
        // A second press 0.3 s after the first's release is a step of its own.
        ASSERT_TRUE(pumpUntil([&] { return r.phase().is(Kind::countdown); }, 10));
        // Seeded with the countdown, so its ticks while the press arrives are no step.
        kinds = {Kind::countdown};
        pressRecordShortcut(x);
        EXPECT_TRUE(pumpUntil([&] { return r.phase().is(Kind::idle); }, 10));
        EXPECT_EQ(kinds, (std::vector<Kind> {Kind::countdown, Kind::idle}));
        pumpFor(1.2); // the countdown notices the cancel at the end of its second
        setDetectableAutoRepeat(true);
    }
}

TEST(AppDelegate, EachReasonForNoHotKeyHasALineOfItsOwn)
{
    using Failure = desktop::GlobalHotkey::Failure;
    EXPECT_EQ(recordHotkeyUnavailable(Failure::taken),
              "Ctrl+Shift+2 is taken by another app; the shortcut only works inside Quorbel");
    EXPECT_EQ(recordHotkeyUnavailable(Failure::noKey),
              "No key of the keyboard layout types 2, so Ctrl+Shift+2 could not be set up; the shortcut only works "
              "inside Quorbel");
    EXPECT_EQ(recordHotkeyUnavailable(Failure::notX11),
              "Ctrl+Shift+2 works from other apps only in an X11 session; the shortcut only works inside Quorbel");
}

TEST(AppDelegate, ANewRecordingPausesTheEditorsPlayback)
{
    QUORBEL_NEEDS_X();
    App a;
    a.app.hooks().editor = makeEditorHooks({[] {}, {}, {}});
    const fs::path folder = a.home.takes() / "Take 1";
    fs::create_directories(folder);
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=20", "-c:v", "libx264", "-pix_fmt", "yuv420p",
            q(folder / "screen.mov")});
    ASSERT_TRUE(pumpUntil([] { return QuorbelApp::router() != nullptr; }, 10));
    QuorbelApp::router()->open(Recording {folder});
    const std::shared_ptr<EditorModel> model = QuorbelApp::router()->editor();
    ASSERT_TRUE(model);
    ASSERT_TRUE(pumpUntil([&] { return model->isLoaded(); }, 60));
    model->player().setMuted(true);
    model->togglePlay();
    const double started = model->player().currentTime();
    ASSERT_TRUE(pumpUntil([&] { return model->player().currentTime() > started + 0.5; }, 20)) << "plays";

    ASSERT_TRUE(finish(a.recorder().beginSetup()));
    ASSERT_TRUE(a.recorder().phase().is(Kind::setup));
    EXPECT_FALSE(model->isPlaying());
    const double stopped = model->player().currentTime();
    pumpFor(0.6);
    EXPECT_EQ(model->player().currentTime(), stopped) << "the preview's time moves on under the recording";
}

TEST(AppDelegate, QuitEndsAtOnceAtRestAndFirstKeepsATakeInProgress)
{
    QUORBEL_NEEDS_X();
    App a;
    QAction* quit = a.quitAction();
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->trigger();
    EXPECT_EQ(a.terminated, 1) << "at rest: at once";

    auto& r = a.recorder();
    r.setUseCountdown(false);
    ASSERT_TRUE(finish(r.toggleFromShortcut()));
    ASSERT_TRUE(r.phase().is(Kind::recording));
    pumpFor(0.8);
    quit->trigger();
    EXPECT_EQ(a.terminated, 1) << "not before the take is saved";
    quit->trigger(); // a second request while preparing changes nothing
    ASSERT_TRUE(pumpUntil([&] { return a.terminated == 2; }, 30));
    pumpFor(0.2);
    EXPECT_EQ(a.terminated, 2);
    EXPECT_TRUE(r.phase().is(Kind::idle));
    ASSERT_EQ(a.takes().size(), 1u);
    for (const char* file : {"screen.mov", "meta.json"})
        EXPECT_TRUE(fs::exists(a.takes()[0] / file)) << file;
}

TEST(AppDelegate, ClosingTheMainWindowQuitsOnlyAtRest)
{
    QUORBEL_NEEDS_X();
    App a;
    auto& r = a.recorder();
    MainWindow* main = a.app.mainWindow();
    // Setting up: the main window shown again and closed does not quit.
    ASSERT_TRUE(finish(r.beginSetup()));
    main->show();
    main->close();
    pumpFor(0.2);
    EXPECT_EQ(a.terminated, 0);
    EXPECT_FALSE(a.app.delegate()->mainWindowClosedByUser());
    // Closing a panel never quits.
    r.toolbarPanel()->close();
    pumpFor(0.2);
    EXPECT_EQ(a.terminated, 0);
    r.cancelSetup();
    // At rest: closing it quits.
    main->show();
    main->close();
    ASSERT_TRUE(pumpUntil([&] { return a.terminated == 1; }, 5));
}

} // namespace
} // namespace quorbel::test
