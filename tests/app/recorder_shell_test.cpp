// The recorder in the shell where there is no X11 screen to record (Qt's
// offscreen platform here): "New recording" explains why and stays idle, a
// failed listing puts its sentence in the banner, and the banner and the
// recorder's status follow each other.
#include "app/quorbel_app.h"
#include "app/shell_fixture.h"
#include "app/status_banner.h"
#include "app/ui/symbol_button.h"
#include "recording/recorder_controller.h"

#include <QApplication>
#include <QMessageBox>

namespace quorbel::test {
namespace {

using Kind = RecorderPhase::Kind;

template <class T>
bool finish(const GuiTask<T>& task, double seconds = 30)
{
    return QTest::qWaitFor([&] { return task.isDone(); }, static_cast<int>(seconds * 1000));
}

TEST(RecorderInTheShell, NewRecordingWithoutAnX11SessionExplainsAndStaysIdle)
{
    TempHome home;
    useHomeSettings(home);
    RecorderController recorder;
    auto setup = recorder.beginSetup();
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->text(), "Quorbel needs an X11 session to record the screen");
    EXPECT_EQ(alert->informativeText(), "Log in to an X11 (Xorg) session and open Quorbel again.");
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().front()->text(), "OK");
    alert->buttons().front()->click();
    ASSERT_TRUE(finish(setup));
    EXPECT_TRUE(recorder.phase().is(Kind::idle));
    EXPECT_FALSE(recorder.toolbarPanel());
    EXPECT_TRUE(recorder.displays().empty()) << "nothing listed";
}

TEST(RecorderInTheShell, AFailedListingSaysWhyInTheBanner)
{
    TempHome home;
    useHomeSettings(home);
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":9999"); // nobody serves it
    RecorderController recorder;
    ASSERT_TRUE(finish(recorder.refresh()));
    if (display.isNull())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", display);
    EXPECT_TRUE(recorder.displays().empty());
    ASSERT_TRUE(recorder.status());
    const QString status = *recorder.status();
    EXPECT_TRUE(status.startsWith("Quorbel can't see your screen yet: ")) << status.toStdString();
    EXPECT_TRUE(status.endsWith(" Quorbel records X11 sessions: log in to one and open Quorbel again."))
        << status.toStdString();
}

TEST(RecorderInTheShell, BannerShowsTheRecordersStatusAndDismissingClearsIt)
{
    TempHome home;
    useHomeSettings(home);
    unsetenv("QUORBEL_AUTORECORD");
    QuorbelApp app;
    app.show();
    RecorderController& recorder = *app.recorder();
    StatusBanner* banner = app.mainWindow()->rootView()->banner();
    recorder.setStatus(QStringLiteral("Couldn't start recording: <b>no</b> display"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(app.mainWindow()->rootView()->status(), QStringLiteral("Couldn't start recording: <b>no</b> display"));
    banner->dismissButton()->click();
    EXPECT_FALSE(recorder.status());
    EXPECT_FALSE(banner->isVisible());
    // The menu's commands reach the recorder.
    EXPECT_TRUE(app.hooks().recorder.isIdle());
    ASSERT_TRUE(app.hooks().quit);
}

} // namespace
} // namespace quorbel::test
