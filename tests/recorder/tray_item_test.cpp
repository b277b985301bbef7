// The system tray icon that stands in for the minimised toolbar: its text
// and badges, minimising without a tray, and minimising and restoring with
// one.
#include "recorder/recorder_fixture.h"
#include "recording/toolbar_menu_bar_item.h"

#include <QPainter>
#include <QSystemTrayIcon>

namespace quorbel::test {
namespace {

using Kind = RecorderPhase::Kind;

TEST(ToolbarTrayItem, TextOfEachState)
{
    struct Case {
        RecorderPhase phase;
        bool paused;
        double elapsed;
        QString text;
    };
    const std::vector<Case> cases = {
        {RecorderPhase::idle(), false, 5, ""},
        {RecorderPhase::setup(), false, 5, ""},
        {RecorderPhase::countdown(2), false, 0, QStringLiteral(" 2\u2026")},
        {RecorderPhase::recording(), false, 65.9, " 1:05"},
        {RecorderPhase::recording(), false, 59.9, " 0:59"},
        {RecorderPhase::recording(), false, 3599, " 59:59"},
        {RecorderPhase::recording(), false, 3600, " 1:00:00"},
        {RecorderPhase::recording(), false, -4, " 0:00"},
        {RecorderPhase::recording(), false, std::nan(""), " 0:00"},
        {RecorderPhase::recording(), true, 12, " Paused"},
        {RecorderPhase::finishing(), true, 12, " Paused"},
        {RecorderPhase::finishing(), false, 12, " 0:12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToolbarMenuBarItem::titleText(c.phase, c.paused, c.elapsed), c.text)
            << c.phase.name() << " " << c.elapsed;
}

TEST(ToolbarTrayItem, TheIconCarriesTheState)
{
    // The badge's colour at its centre: none, the digit's dark disc, red, yellow.
    auto badge = [](const RecorderPhase& phase, bool paused) {
        return ToolbarMenuBarItem::iconFor(phase, paused).pixmap(64, 64).toImage();
    };
    QImage sheet(4 * 72, 72, QImage::Format_ARGB32);
    sheet.fill(QColor(40, 40, 40));
    QPainter p(&sheet);
    const std::vector<std::pair<RecorderPhase, bool>> states = {
        {RecorderPhase::setup(), false}, {RecorderPhase::countdown(2), false}, {RecorderPhase::recording(), false},
        {RecorderPhase::recording(), true}};
    for (size_t i = 0; i < states.size(); ++i)
        p.drawImage(static_cast<int>(i) * 72 + 4, 4, badge(states[i].first, states[i].second));
    p.end();
    saveShot(sheet, "tray-icons.png");
    const QPoint centre(44, 44); // inside the badge at the lower right
    const QColor red = badge(RecorderPhase::recording(), false).pixelColor(centre);
    EXPECT_GT(red.red(), 180);
    EXPECT_LT(red.green(), 120);
    const QImage paused = badge(RecorderPhase::recording(), true);
    const QColor bar = paused.pixelColor(38, 44);
    EXPECT_GT(bar.red(), 180);
    EXPECT_GT(bar.green(), 150);
    EXPECT_LT(bar.blue(), 120);
    EXPECT_NE(badge(RecorderPhase::countdown(2), false), badge(RecorderPhase::countdown(3), false));
    EXPECT_NE(badge(RecorderPhase::setup(), false).pixelColor(centre), red);
}

// Someone owning the tray's selection, so that a tray is there.
class FakeTray {
public:
    FakeTray()
    {
        window_ = x_.ownWindow(0, 0, 1, 1, 0, true);
        const char name[] = "_NET_SYSTEM_TRAY_S0";
        auto* a = xcb_intern_atom_reply(x_.get(), xcb_intern_atom(x_.get(), 0, sizeof name - 1, name), nullptr);
        xcb_set_selection_owner(x_.get(), window_, a->atom, XCB_CURRENT_TIME);
        std::free(a);
        x_.sync();
    }
    ~FakeTray() { x_.destroy(window_); }

private:
    XClient x_;
    xcb_window_t window_ = 0;
};

TEST(ToolbarTrayItem, MinimisingNeedsATrayAndTheTrayBringsTheToolbarBack)
{
    QUORBEL_NEEDS_X();
    unsetenv("QUORBEL_TESTCAMERA");
    RecorderHome home;
    RecorderController recorder;
    recorder.setCameraOn(false);
    ASSERT_TRUE(finish(recorder.beginSetup()));
    auto* toolbar = recorder.toolbarPanel();
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    // No tray: a hidden toolbar could never come back, so it stays.
    recorder.minimizeToolbar();
    EXPECT_TRUE(toolbar->isVisible());
    EXPECT_FALSE(recorder.toolbarMinimized());
    EXPECT_TRUE(toolbar->findChild<QWidget*>("minimize")->isHidden());

    FakeTray tray;
    ASSERT_TRUE(pumpUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5));
    recorder.setMicOn(false); // any change shows the toolbar afresh: now with its minimise button
    EXPECT_FALSE(toolbar->findChild<QWidget*>("minimize")->isHidden());
    pumpFor(0.3);
    saveShot(screenPicture(toolbar->geometry()), "toolbar-setup-with-tray.png");
    recorder.minimizeToolbar();
    EXPECT_FALSE(toolbar->isVisible());
    EXPECT_TRUE(recorder.toolbarMinimized());
    QSystemTrayIcon* item = recorder.menuBarItem().item();
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isVisible());
    EXPECT_EQ(item->toolTip(), "Show the Quorbel controls");
    // A second minimise keeps the one icon; the icon follows the take.
    recorder.minimizeToolbar();
    EXPECT_EQ(recorder.menuBarItem().item(), item);
    recorder.setUseCountdown(false);
    ASSERT_TRUE(finish(recorder.record()));
    ASSERT_TRUE(pumpUntil([&] { return recorder.elapsed() >= 1.0; }, 10));
    pumpFor(0.1);
    EXPECT_TRUE(item->toolTip().startsWith("Show the Quorbel controls 0:0")) << item->toolTip().toStdString();
    EXPECT_FALSE(toolbar->isVisible()) << "recording goes on with the toolbar docked";

    // A click on the icon: the toolbar is back, the icon gone.
    emit item->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(recorder.toolbarMinimized());
    EXPECT_TRUE(toolbar->isVisible());
    EXPECT_FALSE(recorder.menuBarItem().item());
    // Restoring when not minimised does nothing.
    recorder.restoreToolbar();
    EXPECT_TRUE(toolbar->isVisible());
    ASSERT_TRUE(finish(recorder.stopRecording(true)));
    finish(recorder.prepareToQuit());
}

} // namespace
} // namespace quorbel::test
