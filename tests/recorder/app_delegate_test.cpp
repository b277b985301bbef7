// The application as a whole, in this process: the global Ctrl+Shift+2 hot
// key pressed through XTest, the one quit request (Quit, closing the main
// window) and what it does to a take in progress.
#include "app/app_delegate.h"
#include "app/main_window.h"
#include "app/quorbel_app.h"
#include "app/root_view.h"
#include "app/router.h"
#include "editor/model/editor_model.h"
#include "editor/model/editor_test_support.h"
#include "editor/window/editor_hooks.h"
#include "editor/window/editor_view.h"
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
#include <QMessageBox>
#include <QPushButton>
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

// The editor plugged into the shell, as main() plugs it.
void plugInEditor(QuorbelApp& app)
{
    app.hooks().editor = makeEditorHooks({[] { QuorbelApp::router()->closeEditor(); }, {}, {}});
}

double savedPadding(const fs::path& take) { return readEditSettings(take).settings.padding; }

// Opens `take` in the application's editor and leaves an edit there that its
// full disk keeps from being saved, as a person meets it: an edit is saved,
// the disk fills, the next edit's failed save is said and dismissed, and one
// more edit is made. `saved`: edits.json as last saved.
void openWithAnEditThatCannotBeSaved(App& a, FullDiskTake& take, std::string& saved)
{
    take.disk.free();
    ASSERT_TRUE(pumpUntil([] { return QuorbelApp::router() != nullptr; }, 10));
    Router& router = *QuorbelApp::router();
    router.open(Recording {take.folder});
    const std::shared_ptr<EditorModel> model = router.editor();
    ASSERT_TRUE(model);
    ASSERT_TRUE(pumpUntil([&] { return model->isLoaded(); }, 60));
    model->player().setMuted(true);
    const auto setPadding = [&](double padding) {
        EditSettings s = model->settings();
        s.padding = padding;
        model->setSettings(s);
    };
    setPadding(0.2);
    ASSERT_TRUE(pumpUntil([&] { return savedPadding(take.folder) == 0.2; }, 20));
    saved = readBytes(take.folder / "edits.json");
    ASSERT_TRUE(take.disk.fill());
    setPadding(0.3);
    auto* view = qobject_cast<EditorView*>(a.app.mainWindow()->rootView()->editorView());
    ASSERT_TRUE(view);
    ASSERT_TRUE(pumpUntil([&] { return view->alert() != nullptr; }, 20));
    EXPECT_EQ(view->alert()->informativeText(), "Couldn't save your edits: the disk is full.");
    QTest::mouseClick(view->alert()->button(QMessageBox::Ok), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return view->alert() == nullptr; }, 10));
    setPadding(0.35);
}

// The question before leaving edits a full disk keeps from being saved: what
// leaving costs, and the button that leaves all the same after "Stay in
// Editor", the default and Escape.
void expectAskedAboutTheFullDisk(const desktop::Choice& asked, const QString& cost, const QString& leave)
{
    EXPECT_EQ(asked.alert.message, "Couldn't save your edits: the disk is full.");
    EXPECT_EQ(asked.alert.informativeText, cost);
    EXPECT_EQ(asked.buttons, QStringList({"Stay in Editor", leave}));
    EXPECT_EQ(asked.escapeIndex, 0);
}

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

// A quit asked for at the screen (by `quit`) while the editor holds an edit
// that a full disk keeps from being saved: the question comes first; staying
// keeps the application running with the editor open and edits.json as last
// saved; quitting without the edit leaves the file so, and the quit after a
// close asks no second time; once there is room the next quit saves the edit
// and quits without a question.
void quittingAsksFirst(const std::function<void(App&, XClient&)>& quit)
{
    FullDiskTake take;
    ASSERT_EQ(take.disk.error(), "");
    DialogAnswers answers;
    App a(plugInEditor);
    // Counted, and with what QCoreApplication::quit() does in the running
    // application (here, outside exec(), it does nothing): the Quit event,
    // on which the application closes its windows first.
    a.app.delegate()->setTerminate([&a] {
        ++a.terminated;
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    });
    XClient x;
    std::string saved;
    ASSERT_NO_FATAL_FAILURE(openWithAnEditThatCannotBeSaved(a, take, saved));
    const std::shared_ptr<EditorModel> model = QuorbelApp::router()->editor();
    MainWindow* main = a.app.mainWindow();

    answers.choiceAnswer = 0;
    quit(a, x);
    ASSERT_TRUE(pumpUntil([&] { return answers.choices.size() == 1; }, 30)) << "not asked";
    expectAskedAboutTheFullDisk(answers.choices[0],
                                "If you quit now, the edits made since the last save are lost. Stay in the editor "
                                "to keep them, and quit again once they can be saved (on a full disk, once some "
                                "space is free).",
                                "Quit Without Saving");
    QCoreApplication::processEvents(); // a close let through quits on this pass
    EXPECT_EQ(a.terminated, 0) << "stays";
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(QuorbelApp::router()->editor(), model);
    EXPECT_TRUE(main->rootView()->editorView() && main->rootView()->editorView()->isVisible());
    EXPECT_EQ(readBytes(take.folder / "edits.json"), saved);

    answers.choiceAnswer = 1;
    quit(a, x);
    ASSERT_TRUE(pumpUntil([&] { return a.terminated == 1; }, 30));
    EXPECT_EQ(answers.choices.size(), 2u);
    EXPECT_EQ(readBytes(take.folder / "edits.json"), saved);

    take.disk.free();
    if (!main->isVisible()) {
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    }
    quit(a, x);
    ASSERT_TRUE(pumpUntil([&] { return a.terminated == 2; }, 30));
    EXPECT_EQ(answers.choices.size(), 2u) << "saved, so nothing to ask";
    EXPECT_EQ(savedPadding(take.folder), 0.35);
}

TEST(AppDelegate, QuittingWithEditsThatCannotBeSavedAsksFirst)
{
    QUORBEL_NEEDS_X();
    if (!FullDisk::mayMount())
        GTEST_SKIP() << FullDisk::kNeedsRoot;
    const auto mainWindowOf = [](App& a) { return xcb_window_t(a.app.mainWindow()->winId()); };
    const std::pair<const char*, std::function<void(App&, XClient&)>> ways[] = {
        {"the Quit command", [](App& a, XClient&) { a.quitAction()->trigger(); }},
        {"Ctrl+Q",
         [&](App& a, XClient& x) {
             x.focus(mainWindowOf(a));
             x.key(XKB_KEY_Control_L, true);
             x.key(XKB_KEY_q, true);
             x.key(XKB_KEY_q, false);
             x.key(XKB_KEY_Control_L, false);
         }},
        {"the main window's close button", [&](App& a, XClient& x) { x.askToClose(mainWindowOf(a)); }},
    };
    for (const auto& [way, quit] : ways) {
        SCOPED_TRACE(way);
        quittingAsksFirst(quit);
    }
}

// A take finished while the editor holds an edit that a full disk keeps from
// being saved: the take is listed at once and opens over the editor only when
// the person agrees. A take stopped by a quit opens without a question, since
// the quit goes on.
TEST(AppDelegate, AFinishedTakeOpensOverEditsThatCannotBeSavedOnlyWhenThePersonAgrees)
{
    QUORBEL_NEEDS_X();
    if (!FullDisk::mayMount())
        GTEST_SKIP() << FullDisk::kNeedsRoot;
    FullDiskTake take;
    ASSERT_EQ(take.disk.error(), "");
    DialogAnswers answers;
    App a(plugInEditor);
    auto& r = a.recorder();
    r.setUseCountdown(false);
    const auto startRecording = [&] {
        ASSERT_TRUE(finish(r.toggleFromShortcut()));
        ASSERT_TRUE(r.phase().is(Kind::recording));
        pumpFor(0.8);
    };
    const auto openTake = [&] { return QuorbelApp::router()->editor()->recording().folder; };
    std::string saved;
    ASSERT_NO_FATAL_FAILURE(openWithAnEditThatCannotBeSaved(a, take, saved));

    answers.choiceAnswer = 0;
    ASSERT_NO_FATAL_FAILURE(startRecording());
    ASSERT_TRUE(finish(r.toggleFromShortcut()));
    ASSERT_EQ(answers.choices.size(), 1u) << "not asked";
    expectAskedAboutTheFullDisk(answers.choices[0],
                                "Your new take is saved with your takes. If it opens now, the edits made here since "
                                "the last save are lost. Stay in the editor to keep them, and open the new take from "
                                "your takes once they can be saved (on a full disk, once some space is free).",
                                "Open Without Saving");
    EXPECT_EQ(openTake(), take.folder) << "stays on the old take";
    EXPECT_EQ(readBytes(take.folder / "edits.json"), saved);
    const fs::path first = a.home.takes() / "Take 1";
    ASSERT_EQ(QuorbelApp::router()->recordings().size(), 1u);
    EXPECT_EQ(QuorbelApp::router()->recordings()[0].folder, first);

    answers.choiceAnswer = 1;
    ASSERT_NO_FATAL_FAILURE(startRecording());
    ASSERT_TRUE(finish(r.toggleFromShortcut()));
    EXPECT_EQ(answers.choices.size(), 2u);
    EXPECT_EQ(openTake(), a.home.takes() / "Take 2");
    EXPECT_EQ(readBytes(take.folder / "edits.json"), saved);

    ASSERT_NO_FATAL_FAILURE(openWithAnEditThatCannotBeSaved(a, take, saved));
    ASSERT_NO_FATAL_FAILURE(startRecording());
    a.quitAction()->trigger();
    ASSERT_TRUE(pumpUntil([&] { return a.terminated == 1; }, 30));
    EXPECT_EQ(answers.choices.size(), 2u) << "a quit being prepared asks nothing";
    EXPECT_EQ(openTake(), a.home.takes() / "Take 3");
}

} // namespace
} // namespace quorbel::test
