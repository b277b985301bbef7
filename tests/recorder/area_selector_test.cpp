// The area picker driven by XTest: drags either way, the smallest area it
// takes, what it refuses, Esc, and the recorder's area choice around it.
#include "recorder/recorder_fixture.h"
#include "recording/area_selector.h"

#include <QApplication>

namespace quorbel::test {
namespace {

using Kind = RecorderPhase::Kind;

SelectionView* picker()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<SelectionView*>(w); v && v->isVisible())
            return v;
    return nullptr;
}

// Waits until the picker is up and holds the pointer.
bool pickerReady()
{
    if (!pumpUntil([] { return picker() != nullptr && picker()->windowHandle()->isExposed(); }, 10))
        return false;
    pumpFor(0.3); // its grabs are taken once it is on screen
    return true;
}

void drag(XClient& x, QPoint from, QPoint to, bool release = true)
{
    x.move(from.x(), from.y());
    x.button(1, true);
    for (int i = 1; i <= 4; ++i) {
        x.move(from.x() + (to.x() - from.x()) * i / 4, from.y() + (to.y() - from.y()) * i / 4);
        pumpFor(0.02);
    }
    if (release)
        x.button(1, false);
}

struct Picked {
    QObject context;
    std::optional<GuiTask<std::optional<QRect>>> task;
    void start() { task.emplace(AreaSelector::select(&context)); }
    std::optional<QRect> result()
    {
        EXPECT_TRUE(finish(*task, 10));
        return task->isDone() ? task->result() : std::nullopt;
    }
};

TEST(AreaSelector, ADragEitherWayGivesTheSameWholePointArea)
{
    QUORBEL_NEEDS_X();
    XClient x;
    for (bool backwards : {false, true}) {
        x.move(960, 540); // the screen under the pointer
        Picked p;
        p.start();
        ASSERT_TRUE(pickerReady());
        EXPECT_TRUE(AreaSelector::isShowing());
        if (backwards)
            drag(x, {341, 341}, {300, 300});
        else
            drag(x, {300, 300}, {341, 341});
        EXPECT_EQ(p.result(), std::optional<QRect>(QRect(300, 300, 41, 41))) << backwards;
        pumpFor(0.1);
        EXPECT_FALSE(AreaSelector::isShowing());
    }
}

TEST(AreaSelector, ANarrowDragIsRefusedAndEscEndsThePicker)
{
    QUORBEL_NEEDS_X();
    Painter below({"quads", "100", "100", "1000", "600"});
    ASSERT_TRUE(below.ready());
    XClient x;
    x.move(960, 540);
    Picked p;
    p.start();
    ASSERT_TRUE(pickerReady());
    // Wider than 40 is not enough: both sides must be.
    drag(x, {200, 200}, {240, 500});
    pumpFor(0.2);
    EXPECT_FALSE(p.task->isDone());
    EXPECT_FALSE(picker()->selection()) << "the hint is back";
    saveShot(screenPicture(QRect(0, 0, 1920, 1080)).scaled(960, 540, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
             "area-picker-hint.png");
    // Esc in the middle of the next drag: nothing.
    drag(x, {400, 300}, {1040, 660}, false);
    pumpFor(0.2);
    ASSERT_TRUE(picker()->selection());
    pumpFor(0.1);
    const QImage dragging = screenPicture(QRect(0, 0, 1920, 1080));
    saveShot(dragging.copy(50, 50, 1150, 700), "area-picker-dragging.png");
    // The selection shows the screen as it is, the rest of it dimmed.
    EXPECT_TRUE(near(dragging.pixelColor(500, 350), QColor(255, 0, 0), 12));
    EXPECT_TRUE(near(dragging.pixelColor(200, 150), QColor(140, 0, 0), 12)) << dragging.pixelColor(200, 150).name().toStdString();
    EXPECT_TRUE(near(dragging.pixelColor(700, 500), QColor(255, 255, 255), 12));
    EXPECT_TRUE(near(dragging.pixelColor(1080, 680), QColor(140, 140, 140), 12));
    x.key(XKB_KEY_Escape, true);
    x.key(XKB_KEY_Escape, false);
    EXPECT_EQ(p.result(), std::nullopt);
    x.button(1, false);
}

TEST(AreaSelector, TheRecorderTakesThePickedAreaAndKeepsItOverACancel)
{
    QUORBEL_NEEDS_X();
    unsetenv("QUORBEL_TESTCAMERA");
    RecorderHome home;
    Painter below({"quads", "100", "100", "1000", "600"});
    ASSERT_TRUE(below.ready());
    RecorderController recorder;
    recorder.setCameraOn(false);
    ASSERT_TRUE(finish(recorder.beginSetup()));
    XClient x;
    x.move(960, 540);
    // The first pick cancelled: back to the display.
    recorder.selectMode(CaptureMode::area);
    ASSERT_TRUE(pickerReady());
    EXPECT_FALSE(recorder.toolbarPanel()->isVisible()) << "the panels make way for the picker";
    x.key(XKB_KEY_Escape, true);
    x.key(XKB_KEY_Escape, false);
    ASSERT_TRUE(pumpUntil([&] { return !AreaSelector::isShowing(); }, 10));
    pumpFor(0.1);
    EXPECT_EQ(recorder.mode(), CaptureMode::display);
    EXPECT_TRUE(recorder.toolbarPanel()->isVisible());

    // A pick: the area, the area mode, the highlight around it.
    recorder.selectMode(CaptureMode::area);
    ASSERT_TRUE(pickerReady());
    drag(x, {300, 200}, {940, 560});
    ASSERT_TRUE(pumpUntil([&] { return recorder.area().has_value(); }, 10));
    EXPECT_EQ(recorder.area(), std::optional<QRectF>(QRectF(300, 200, 640, 360)));
    EXPECT_EQ(recorder.mode(), CaptureMode::area);
    pumpFor(0.2);
    EXPECT_EQ(recorder.highlightPanel()->geometry(), QRect(294, 194, 652, 372));

    // Chosen again and cancelled: the old area stays, and so does the mode.
    recorder.selectMode(CaptureMode::area);
    ASSERT_TRUE(pickerReady());
    x.key(XKB_KEY_Escape, true);
    x.key(XKB_KEY_Escape, false);
    ASSERT_TRUE(pumpUntil([&] { return !AreaSelector::isShowing(); }, 10));
    pumpFor(0.1);
    EXPECT_EQ(recorder.mode(), CaptureMode::area);
    EXPECT_EQ(recorder.area(), std::optional<QRectF>(QRectF(300, 200, 640, 360)));
    recorder.cancelSetup();
    finish(recorder.prepareToQuit());
}

} // namespace
} // namespace quorbel::test
