// The application as a whole, in this process: the global Ctrl+Shift+2 hot
// key pressed through XTest, the one quit request (Quit, closing the main
// window) and what it does to a take in progress.
#include "app/app_delegate.h"
#include "app/main_window.h"
#include "app/quorbel_app.h"
#include "model/json_support.h"
#include "model/recording_meta.h"
#include "recorder/recorder_fixture.h"
#include "recording/capture_engine.h"

#include <QMenuBar>

namespace quorbel::test {
namespace {

namespace fs = std::filesystem;
using Kind = RecorderPhase::Kind;

struct App {
    App()
    {
        unsetenv("QUORBEL_TESTCAMERA");
        unsetenv("QUORBEL_AUTORECORD");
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

void pressRecordShortcut(XClient& x)
{
    x.key(XKB_KEY_Control_L, true);
    x.key(XKB_KEY_Shift_L, true);
    x.key(XKB_KEY_2, true);
    x.key(XKB_KEY_2, false);
    x.key(XKB_KEY_Shift_L, false);
    x.key(XKB_KEY_Control_L, false);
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
