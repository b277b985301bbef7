// The recorder's floating panels on the X display: where they open, what the
// toolbar shows in each phase (pictures taken from the screen), the
// highlight around what is recorded and the screen it leaves uncovered, a
// window followed as it moves, two displays, dragging the toolbar, its menus,
// and the window manager's view of the panels.
#include "app/ui/tool_icon.h"
#include "platform/desktop/window_manager.h"
#include "recorder/recorder_fixture.h"
#include "recording/capture_engine.h"
#include "recording/capture_toolbar.h"
#include "recording/highlight_border.h"
#include "recording/toolbar_placement.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>

#include <xcb/shape.h>

namespace quorbel::test {
namespace {

namespace fs = std::filesystem;
using Kind = RecorderPhase::Kind;

struct Panels {
    Panels()
    {
        unsetenv("QUORBEL_TESTCAMERA");
        recorder = std::make_unique<RecorderController>();
    }
    ~Panels() { bringToRest(*recorder); }
    void setUp()
    {
        recorder->setCameraOn(false);
        recorder->setMicOn(false);
        ASSERT_TRUE(finish(recorder->beginSetup()));
        recorder->setUseCountdown(false);
        pumpFor(0.3);
    }
    CaptureToolbar* toolbar() const
    {
        return recorder->toolbarPanel() ? recorder->toolbarPanel()->findChild<CaptureToolbar*>() : nullptr;
    }
    template <class T = QWidget>
    T* control(const char* name) const
    {
        return recorder->toolbarPanel()->findChild<T*>(QString::fromLatin1(name));
    }
    QImage toolbarPicture(bool settle = true) const
    {
        if (settle)
            pumpFor(0.15);
        return screenPicture(recorder->toolbarPanel()->geometry());
    }
    RecorderHome home;
    std::unique_ptr<RecorderController> recorder;
};

// A property of a window as 32-bit items.
std::vector<uint32_t> windowProperty(XClient& x, xcb_window_t w, const char* name, xcb_atom_t type)
{
    auto* a = xcb_intern_atom_reply(x.get(), xcb_intern_atom(x.get(), 0, std::strlen(name), name), nullptr);
    auto* r = xcb_get_property_reply(x.get(), xcb_get_property(x.get(), 0, w, a->atom, type, 0, 64), nullptr);
    std::vector<uint32_t> v;
    if (r && r->format == 32) {
        const auto* d = static_cast<const uint32_t*>(xcb_get_property_value(r));
        v.assign(d, d + r->value_len);
    }
    std::free(r);
    std::free(a);
    return v;
}

xcb_atom_t atomOf(XClient& x, const char* name)
{
    auto* a = xcb_intern_atom_reply(x.get(), xcb_intern_atom(x.get(), 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = a->atom;
    std::free(a);
    return atom;
}

TEST(RecorderPanels, ToolbarAndBubbleOpenAtTheBottomOfTheWorkArea)
{
    QUORBEL_NEEDS_X();
    useTestCamera();
    // A panel of 40 at the bottom, as a window manager would publish it.
    XClient x;
    const uint32_t area[] = {0, 0, 1920, 1040};
    const xcb_atom_t workArea = atomOf(x, "_NET_WORKAREA");
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, x.root(), workArea, XCB_ATOM_CARDINAL, 32, 4, area);
    x.sync();
    {
        RecorderHome home;
        RecorderController recorder;
        ASSERT_TRUE(finish(recorder.beginSetup()));
        ASSERT_TRUE(recorder.toolbarPanel());
        EXPECT_EQ(recorder.toolbarPanel()->geometry(), QRect(960 - 300, 1040 - 28 - 64, 600, 64));
        ASSERT_TRUE(recorder.cameraPanel()) << "the test camera is chosen and on";
        EXPECT_EQ(recorder.cameraPanel()->geometry(), QRect(1920 - 208, 1040 - 110 - 224, 168, 224));
        // Switched off, the bubble goes; on again, a new one at its place.
        recorder.setCameraOn(false);
        pumpFor(0.1);
        EXPECT_FALSE(recorder.cameraPanel());
        recorder.setCameraOn(true);
        ASSERT_TRUE(recorder.cameraPanel());
        pumpUntil([&] { return recorder.capture().session->frameCount() > 3; }, 10);
        pumpFor(0.2);
        saveShot(screenPicture(QRect(960 - 320, 1040 - 360, 960 + 320, 360)), "setup-bottom-of-screen.png");
        recorder.cancelSetup();
        finish(recorder.prepareToQuit());
    }
    xcb_delete_property(x.get(), x.root(), workArea);
    x.sync();

    // A saved place for the display wins.
    RecorderHome home;
    RecorderController recorder;
    ASSERT_TRUE(finish(recorder.refresh()));
    ToolbarPlacement::save(QPointF(100, 120), recorder.displayID());
    ASSERT_TRUE(finish(recorder.beginSetup()));
    EXPECT_EQ(recorder.toolbarPanel()->pos(), QPoint(100, 120));
    recorder.cancelSetup();
    finish(recorder.prepareToQuit());
}

TEST(RecorderPanels, ToolbarShowsEachPhase)
{
    QUORBEL_NEEDS_X();
    Panels p;
    p.setUp();
    auto& r = *p.recorder;
    ASSERT_TRUE(p.toolbar());
    // Setup: the display mode chosen, camera and microphone off and dimmed.
    auto* display = p.control<ToolIcon>("display");
    auto* camera = p.control<ToolIcon>("camera");
    EXPECT_TRUE(display->isSelected());
    EXPECT_EQ(camera->symbol(), "video.slash.fill");
    EXPECT_EQ(camera->toolTip(), "Camera off");
    EXPECT_TRUE(camera->isDimmed());
    EXPECT_EQ(p.control<QWidget>("record")->toolTip(), "Start recording (Ctrl+Shift+2 from anywhere)");
    EXPECT_TRUE(p.control<QWidget>("teleprompter")->isHidden());
    // At rest the toolbar lays itself out no more (each layout asks for the next
    // one when it is not careful).
    struct Counter : QObject {
        int requests = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            requests += e->type() == QEvent::LayoutRequest;
            return false;
        }
    } counter;
    for (QWidget* w : p.toolbar()->findChildren<QWidget*>())
        w->installEventFilter(&counter);
    pumpFor(0.5);
    EXPECT_LT(counter.requests, 10);
    // The capsule as measured: 44 high with its padding and outline.
    EXPECT_EQ(r.pillSize().height(), 44);
    EXPECT_EQ(r.pillSize(), p.toolbar()->pillRect().size());
    const QImage setup = p.toolbarPicture();
    saveShot(setup, "toolbar-setup.png");
    // The display button's yellow plate, drawn on screen.
    const QPoint plate = display->mapTo(p.recorder->toolbarPanel(), QPoint(4, 16));
    EXPECT_TRUE(near(setup.pixelColor(plate), QColor::fromRgbF(0.97f, 0.8f, 0.3f), 30)) << plate.x();
    // Outside the capsule the screen below shows (the panel is cut to it).
    EXPECT_TRUE(near(setup.pixelColor(2, 2), Qt::black, 8));

    r.setCameraOn(true);
    EXPECT_EQ(camera->toolTip(), "Camera on");
    EXPECT_FALSE(camera->isDimmed());
    r.setCameraOn(false);

    // Countdown: grip, Cancel and the text; no minimise.
    r.setUseCountdown(true);
    auto recording = r.record();
    ASSERT_TRUE(pumpUntil([&] { return r.phase() == RecorderPhase::countdown(3); }, 10));
    auto* text = p.control<QLabel>("countdownText");
    EXPECT_EQ(text->text(), QStringLiteral("Recording in 3\u2026"));
    EXPECT_TRUE(p.control<QWidget>("minimize")->isHidden());
    const QImage countdown = p.toolbarPicture();
    saveShot(countdown, "toolbar-countdown.png");
    // The whole text fits in the capsule.
    EXPECT_GE(text->width(), text->sizeHint().width());
    EXPECT_TRUE(p.toolbar()->pillRect().contains(QRectF(text->mapTo(p.toolbar(), QPoint(0, 0)), QSizeF(text->size()))));
    ASSERT_TRUE(finish(recording, 20));
    ASSERT_TRUE(r.phase().is(Kind::recording));

    // Recording: the red mark, the time, pause, discard, Stop.
    ASSERT_TRUE(pumpUntil([&] { return r.elapsed() > 1.2; }, 10));
    auto* time = p.control<QLabel>("time");
    EXPECT_TRUE(time->text().startsWith("0:01.")) << time->text().toStdString();
    EXPECT_EQ(p.control<QWidget>("stop")->toolTip(), "Stop recording (Ctrl+Shift+2 from anywhere)");
    saveShot(p.toolbarPicture(), "toolbar-recording.png");

    // Paused: the yellow pause mark, "Paused", resume.
    ASSERT_TRUE(finish(r.togglePause()));
    EXPECT_EQ(time->text(), "Paused");
    auto* pause = p.control<ToolIcon>("pause");
    EXPECT_EQ(pause->symbol(), "play.fill");
    EXPECT_EQ(pause->toolTip(), "Resume recording");
    const QImage paused = p.toolbarPicture();
    saveShot(paused, "toolbar-paused.png");
    const QPoint mark = p.control<QWidget>("stateMark")->mapTo(p.recorder->toolbarPanel(), QPoint(12, 16));
    EXPECT_TRUE(near(paused.pixelColor(mark), QColor::fromRgbF(0.97f, 0.8f, 0.3f), 60));

    // Finishing: the row stays, Stop is disabled.
    auto stopping = r.stopRecording(false);
    EXPECT_TRUE(r.phase().is(Kind::finishing));
    EXPECT_FALSE(p.control<QWidget>("stop")->isEnabled());
    saveShot(p.toolbarPicture(false), "toolbar-finishing.png");
    ASSERT_TRUE(finish(stopping));
}

TEST(RecorderPanels, HighlightLeavesTheAreaUncoveredAndTurnsRedWhileRecording)
{
    QUORBEL_NEEDS_X();
    ASSERT_FALSE(desktop::hasCompositingManager());
    Painter below({"solid", "600", "300", "700", "420", "2f8f4f"});
    ASSERT_TRUE(below.ready());
    Panels p;
    p.setUp();
    auto& r = *p.recorder;
    r.setArea(QRectF(640, 340, 640.9, 360.2));
    r.setMode(CaptureMode::area);
    auto* panel = r.highlightPanel();
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_EQ(panel->geometry(), QRectF(634, 334, 652.9, 372.2).toAlignedRect());
    auto* border = panel->findChild<HighlightBorder*>();
    EXPECT_EQ(border->label(), QStringLiteral("Area 640 \u00d7 360"));
    // Clicks pass through: the window takes no input anywhere.
    XClient x;
    auto* rects = xcb_shape_get_rectangles_reply(
        x.get(), xcb_shape_get_rectangles(x.get(), static_cast<xcb_window_t>(panel->winId()), XCB_SHAPE_SK_INPUT),
        nullptr);
    ASSERT_TRUE(rects);
    EXPECT_EQ(xcb_shape_get_rectangles_rectangles_length(rects), 0);
    std::free(rects);

    pumpFor(0.5);
    const QRect around = panel->geometry().adjusted(-20, -20, 20, 20);
    const QImage setup = screenPicture(around);
    saveShot(setup, "highlight-setup.png");
    const QPoint origin = around.topLeft();
    // Inside the area the window below shows, untouched.
    for (QPoint at : {QPoint(700, 500), QPoint(1270, 690), QPoint(960, 400)})
        EXPECT_TRUE(near(setup.pixelColor(at - origin), QColor(0x2f, 0x8f, 0x4f), 6)) << at.x() << "," << at.y();
    // The frame is yellow at some opacity: more red and green than blue.
    const QColor ring = setup.pixelColor(QPoint(960, 704) - origin);
    EXPECT_GT(ring.red(), ring.blue() + 60) << ring.name().toStdString();
    EXPECT_GT(ring.green(), ring.blue() + 40) << ring.name().toStdString();

    // Recording: red, no tag; the area is still uncovered.
    ASSERT_TRUE(finish(r.record()));
    ASSERT_TRUE(r.phase().is(Kind::recording));
    EXPECT_TRUE(border->isRecording());
    EXPECT_DOUBLE_EQ(border->opacity(), 0.75);
    pumpFor(0.3);
    const QImage recording = screenPicture(around);
    saveShot(recording, "highlight-recording.png");
    const QColor red = recording.pixelColor(QPoint(960, 337) - origin);
    EXPECT_GT(red.red(), red.green() + 60) << red.name().toStdString();
    EXPECT_TRUE(near(recording.pixelColor(QPoint(660, 360) - origin), QColor(0x2f, 0x8f, 0x4f), 6))
        << "no tag over the area";
}

TEST(RecorderPanels, HighlightFollowsAMovingWindowAndTheDisplayWhenNotRecording)
{
    QUORBEL_NEEDS_X();
    Painter window({"solid", "300", "200", "500", "400", "884422"});
    ASSERT_TRUE(window.ready());
    Panels p;
    p.setUp();
    auto& r = *p.recorder;
    // Display mode in setup: the whole screen with its name.
    auto* panel = r.highlightPanel();
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_EQ(panel->geometry(), r.workScreen()->geometry());
    EXPECT_EQ(panel->findChild<HighlightBorder*>()->label(), "Recording " + r.workScreen()->name());

    ASSERT_TRUE(finish(r.refresh()));
    r.setWindowID(window.window());
    r.setMode(CaptureMode::window);
    EXPECT_EQ(panel->geometry(), QRect(294, 194, 512, 412));
    EXPECT_EQ(panel->findChild<HighlightBorder*>()->label(), QStringLiteral("Painter \u2014 painter solid"));
    XClient x;
    const uint32_t to[] = {420, 260};
    xcb_configure_window(x.get(), window.window(), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, to);
    x.sync();
    // The tracker looks every 0.2 s.
    EXPECT_TRUE(pumpUntil([&] { return panel->geometry() == QRect(414, 254, 512, 412); }, 3));

    // Recording the display hides the border.
    r.setMode(CaptureMode::display);
    ASSERT_TRUE(finish(r.record()));
    EXPECT_FALSE(panel->isVisible());
}

TEST(RecorderPanels, TwoDisplaysOfferAScreenChoiceAndTheHighlightMoves)
{
    QUORBEL_NEEDS_X();
    auto xrandr = [](const QStringList& args) {
        QProcess p;
        p.start("xrandr", args);
        p.waitForFinished(10000);
        return p.exitCode() == 0;
    };
    ASSERT_TRUE(xrandr({"--setmonitor", "LEFT", "960/254x1080/286+0+0", "screen"}));
    ASSERT_TRUE(xrandr({"--setmonitor", "RIGHT", "960/254x1080/286+960+0", "none"}));
    pumpUntil([] { return QGuiApplication::screens().size() == 2; }, 10);
    {
        Panels p;
        p.setUp();
        auto& r = *p.recorder;
        ASSERT_EQ(r.displays().size(), 2u);
        std::unique_ptr<QMenu> more(p.toolbar()->buildMoreMenu());
        QMenu* screens = nullptr;
        for (QAction* a : more->actions())
            if (a->menu() && a->text() == "Screen")
                screens = a->menu();
        ASSERT_TRUE(screens);
        QStringList titles;
        for (QAction* a : screens->actions())
            titles << a->text();
        EXPECT_EQ(titles, (QStringList {QStringLiteral("Display 960\u00d71080"), QStringLiteral("Display 960\u00d71080")}));
        screens->actions().at(1)->trigger();
        EXPECT_EQ(r.displayID(), r.displays()[1].displayID);
        EXPECT_EQ(r.highlightPanel()->geometry(), QRect(960, 0, 960, 1080));
        EXPECT_EQ(r.workScreen()->geometry(), QRect(960, 0, 960, 1080));
        saveShot(screenPicture(QRect(0, 0, 1920, 1080)).scaled(960, 540, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                 "two-displays.png");
        // An area on the right display is recorded from that display.
        r.setArea(QRectF(1100, 100, 320, 240));
        r.setMode(CaptureMode::area);
        ASSERT_TRUE(finish(r.record()));
        ASSERT_TRUE(r.phase().is(Kind::recording));
        EXPECT_EQ(r.captureFrame(), (capture::XRect {1100, 100, 320, 240}));
    }
    xrandr({"--delmonitor", "LEFT"});
    xrandr({"--delmonitor", "RIGHT"});
    pumpUntil([] { return QGuiApplication::screens().size() == 1; }, 10);
}

TEST(RecorderPanels, DraggingTheGripMovesTheToolbarAndAnEndOffScreenIsPulledBack)
{
    QUORBEL_NEEDS_X();
    Panels p;
    p.setUp();
    auto& r = *p.recorder;
    auto* panel = r.toolbarPanel();
    const QPoint start = panel->pos();
    const QPoint grip = p.control<QWidget>("grip")->mapToGlobal(QPoint(9, 16));
    XClient x;
    x.move(grip.x(), grip.y());
    x.button(1, true);
    for (int i = 1; i <= 10; ++i) {
        x.move(grip.x() - 30 * i, grip.y() - 40 * i);
        pumpFor(0.03);
    }
    pumpUntil([&] { return panel->pos() == start + QPoint(-300, -400); }, 3);
    EXPECT_EQ(panel->pos(), start + QPoint(-300, -400)) << "the point under the pointer stays under it";
    x.button(1, false);
    pumpFor(0.4);
    const QString key = QStringLiteral("toolbar.origin.%1").arg(r.displayID());
    EXPECT_EQ(QSettings().value(key).toList().size(), 2) << "saved where it ended";
    EXPECT_EQ(panel->pos(), start + QPoint(-300, -400));

    // Dropped with most of the capsule off the left edge: pulled back so the
    // capsule is 6 inside.
    const QPoint grip2 = p.control<QWidget>("grip")->mapToGlobal(QPoint(9, 16));
    x.move(grip2.x(), grip2.y());
    x.button(1, true);
    x.move(grip2.x() - 900, grip2.y());
    pumpFor(0.2);
    x.button(1, false);
    const double capsuleLeft = (600 - r.pillSize().width()) / 2;
    EXPECT_TRUE(pumpUntil([&] { return std::abs(panel->x() - (6 - capsuleLeft)) <= 1; }, 3)) << panel->x();
}

TEST(RecorderPanels, MenusListWindowsDevicesAndSwitches)
{
    QUORBEL_NEEDS_X();
    Panels p;
    p.setUp();
    auto& r = *p.recorder;
    auto titles = [](QMenu* menu) {
        QStringList t;
        for (QAction* a : menu->actions())
            t << (a->isSeparator() ? QStringLiteral("---") : a->text());
        return t;
    };
    {
        std::unique_ptr<QMenu> windows(p.toolbar()->buildWindowMenu());
        EXPECT_EQ(titles(windows.get()), (QStringList {"No windows found", "---", "Refresh list"}));
    }
    Painter one({"solid", "100", "100", "400", "300", "112233"});
    ASSERT_TRUE(one.ready());
    ASSERT_TRUE(finish(r.refresh()));
    {
        std::unique_ptr<QMenu> windows(p.toolbar()->buildWindowMenu());
        EXPECT_EQ(titles(windows.get()), (QStringList {QStringLiteral("Painter \u2014 painter solid"), "---", "Refresh list"}));
        windows->actions().at(0)->trigger();
        EXPECT_EQ(r.mode(), CaptureMode::window);
        EXPECT_EQ(r.windowID(), one.window());
    }
    {
        std::unique_ptr<QMenu> windows(p.toolbar()->buildWindowMenu());
        EXPECT_EQ(windows->actions().at(0)->text(), QStringLiteral("\u2713 Painter \u2014 painter solid"));
    }
    // Texts from elsewhere show as they are: no shortcut letters, no tabs.
    EXPECT_EQ(CaptureToolbar::menuText("Tom & Jerry\tnotes"), "Tom && Jerry notes");

    std::unique_ptr<QMenu> more(p.toolbar()->buildMoreMenu());
    EXPECT_EQ(titles(more.get()), (QStringList {"Camera", "Microphone", "---", "Record system audio",
                                                "3-second countdown", "Show keyboard shortcuts"}));
    for (QAction* a : more->actions())
        if (a->text() == "Show keyboard shortcuts")
            a->trigger();
    EXPECT_TRUE(r.recordKeys());
    QStringList mics = titles(more->actions().at(1)->menu());
    EXPECT_TRUE(mics.contains("QuorbelMic")) << mics.join(",").toStdString();
}

TEST(RecorderPanels, UnderAWindowManagerPanelsStayAboveOnEveryDesktop)
{
    QUORBEL_NEEDS_X();
    WindowManager wm;
    ASSERT_TRUE(wm.running());
    Panels p;
    p.setUp();
    XClient x;
    const auto id = static_cast<xcb_window_t>(p.recorder->toolbarPanel()->winId());
    ASSERT_TRUE(pumpUntil([&] { return !windowProperty(x, id, "_NET_WM_STATE", XCB_ATOM_ATOM).empty(); }, 10));
    const auto state = windowProperty(x, id, "_NET_WM_STATE", XCB_ATOM_ATOM);
    // Where the recorder put it, undecorated.
    EXPECT_EQ(RecorderController::windowFrame(id), std::optional<QRectF>(QRectF(660, 988, 600, 64)));
    // openbox keeps a window on every desktop by its desktop number, not by
    // the sticky state.
    for (const char* wanted : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"})
        EXPECT_NE(std::find(state.begin(), state.end(), atomOf(x, wanted)), state.end()) << wanted;
    EXPECT_EQ(windowProperty(x, id, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), (std::vector<uint32_t> {0xFFFFFFFF}));

    // A window opened afterwards stays below the toolbar.
    Painter later({"solid", "0", "0", "1920", "1080", "446688"});
    ASSERT_TRUE(later.ready());
    pumpFor(0.5);
    const auto stacking = windowProperty(x, x.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    const auto toolbarAt = std::find(stacking.begin(), stacking.end(), id);
    const auto laterAt = std::find(stacking.begin(), stacking.end(), later.window());
    ASSERT_NE(toolbarAt, stacking.end());
    ASSERT_NE(laterAt, stacking.end());
    EXPECT_GT(toolbarAt, laterAt) << "bottom to top";
    const QRect tb = p.recorder->toolbarPanel()->geometry();
    const auto below = RecorderController::windowFrame(later.window());
    ASSERT_TRUE(below);
    ASSERT_TRUE(below->contains(QRectF(tb))) << "the window lies under the whole toolbar";
    const QImage shot = screenPicture(tb);
    saveShot(shot, "toolbar-over-a-window.png");
    EXPECT_TRUE(near(shot.pixelColor(tb.width() / 2, 2), QColor(0x44, 0x66, 0x88), 8)) << "cut to its capsule";

    // On another desktop the window is gone from view, the toolbar is not.
    auto viewable = [&](xcb_window_t w) {
        auto* a = xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), w), nullptr);
        const bool on = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return on;
    };
    auto switchTo = [&](uint32_t desktop) {
        xcb_client_message_event_t e {};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = x.root();
        e.type = atomOf(x, "_NET_CURRENT_DESKTOP");
        e.data.data32[0] = desktop;
        xcb_send_event(x.get(), 0, x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
        x.sync();
    };
    switchTo(1);
    EXPECT_TRUE(pumpUntil([&] { return !viewable(later.window()); }, 5));
    EXPECT_TRUE(viewable(id));
    switchTo(0);
    pumpUntil([&] { return viewable(later.window()); }, 5);
}

TEST(RecorderPanels, WithACompositorPanelsAreTranslucentAndTheFrameGlows)
{
    QUORBEL_NEEDS_X();
    // Someone owns the compositing manager's selection.
    XClient x;
    const xcb_window_t owner = x.ownWindow(0, 0, 1, 1, 0, true);
    xcb_set_selection_owner(x.get(), owner, atomOf(x, "_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    x.sync();
    ASSERT_TRUE(desktop::hasCompositingManager());
    Panels p;
    p.setUp();
    auto& r = *p.recorder;
    EXPECT_TRUE(r.toolbarPanel()->isTranslucent());
    const QImage toolbar = r.toolbarPanel()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    saveShot(toolbar, "toolbar-translucent.png");
    EXPECT_EQ(qAlpha(toolbar.pixel(1, 1)), 0) << "clear around the capsule";
    EXPECT_GT(qAlpha(toolbar.pixel(300, 60)), 0) << "its shadow below";
    EXPECT_EQ(qAlpha(toolbar.pixel(300, 32)), 255);

    r.setArea(QRectF(500, 300, 400, 240));
    r.setMode(CaptureMode::area);
    QImage frame = r.highlightPanel()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    saveShot(frame, "highlight-translucent.png");
    EXPECT_EQ(qAlpha(frame.pixel(200, 120)), 0) << "the area itself stays clear";
    EXPECT_GT(qAlpha(frame.pixel(200, 12)), 0) << "the glow inside the frame";
    xcb_destroy_window(x.get(), owner);
    x.sync();
}

} // namespace
} // namespace quorbel::test
