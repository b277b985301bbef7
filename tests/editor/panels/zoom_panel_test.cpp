// The Zoom panel: how every zoom looks and moves, and the selected zoom
// edited through its binding.

#include "panel_test_support.h"

#include "editor/panels/zoom_panel.h"

using namespace quorbel;
using namespace quorbel::test;

namespace {

ZoomSegment zoomAt(double start, double scale)
{
    ZoomSegment z;
    z.start = start;
    z.end = start + 1;
    z.scale = scale;
    return z;
}

} // namespace

TEST(ZoomPanel, ShowsTheLookOfEveryZoomWithItsValueTexts)
{
    PanelTake take(4, false, drawnPointer());
    SidebarFixture f(take.recording(), {270, 1200});
    f.openOnly("zoom");
    QWidget* panel = f.panel("zoom");
    EXPECT_EQ(qobject_cast<SegmentedPicker*>(panel->findChild<SegmentedPicker*>())->current(), 0) << "Camera";
    EXPECT_EQ(sliderTitled(panel, "Lens size"), nullptr);
    EXPECT_EQ(sliderTitled(panel, "Zoom speed")->valueText(), "Smooth · 0.7s");
    EXPECT_EQ(sliderTitled(panel, "Motion blur")->valueText(), "180° shutter");

    // The lens brings its size and hint; going back hides them and keeps the size.
    clickSegment(panel->findChild<SegmentedPicker*>(), 1);
    EXPECT_EQ(f.s().zoomStyle, ZoomStyle::lens);
    ASSERT_TRUE(sliderTitled(panel, "Lens size"));
    EXPECT_EQ(sliderTitled(panel, "Lens size")->valueText(), "42%");
    EXPECT_TRUE(findShown<QLabel>(panel, "A glass lens pops up over the screen and magnifies where you point, with "
                                         "curved edges and colour fringing."));
    dragSlider(sliderTitled(panel, "Lens size"), 1.0);
    clickSegment(panel->findChild<SegmentedPicker*>(), 0);
    EXPECT_EQ(sliderTitled(panel, "Lens size"), nullptr);
    EXPECT_EQ(f.s().lensSize, 0.7);

    struct Case {
        double ramp, blur;
        QString speed, shutter;
    };
    for (const Case& c : {Case {0.54, 0, "Snappy · 0.5s", "Off"}, Case {0.55, 0.0099, "Smooth · 0.6s", "Off"},
                          Case {1.0, 0.01, "Smooth · 1.0s", "4° shutter"}, Case {1.04, 1, "Slow · 1.0s", "360° shutter"},
                          Case {1.5, 0.5, "Slow · 1.5s", "180° shutter"}}) {
        f.m().document().transaction([&](EditSettings& s) {
            s.zoomRamp = c.ramp;
            s.motionBlur = c.blur;
        });
        EXPECT_EQ(sliderTitled(panel, "Zoom speed")->valueText(), c.speed) << c.ramp;
        EXPECT_EQ(sliderTitled(panel, "Motion blur")->valueText(), c.shutter) << c.blur;
    }
}

TEST(ZoomPanel, ZoomingWhereIClickedNeedsClicks)
{
    for (const int clicks : {0, 1}) {
        PanelTake take(4, false, drawnPointer(clicks));
        SidebarFixture f(take.recording(), {270, 1200});
        f.openOnly("zoom");
        QWidget* panel = f.panel("zoom");
        auto* plan = findShown<QAbstractButton>(panel, "Zoom where I clicked");
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->isEnabled(), clicks > 0);
        EXPECT_EQ(findShown<QLabel>(panel, "No clicks were saved with this take.") != nullptr, clicks == 0);
        if (clicks) {
            click(plan);
            ASSERT_FALSE(f.s().zooms.empty());
            EXPECT_EQ(f.m().selectedZoom(), f.s().zooms.front().id);
            EXPECT_TRUE(sliderTitled(panel, "How close"));
        }
    }
}

TEST(ZoomPanel, TheSelectedZoomIsEditedOneAssignmentPerChange)
{
    PanelTake take(6, false, drawnPointer());
    SidebarFixture f(take.recording(), {270, 1200});
    f.openOnly("zoom");
    QWidget* panel = f.panel("zoom");
    EXPECT_FALSE(sliderTitled(panel, "How close"));

    click(findShown<QAbstractButton>(panel, "Add a zoom at the playhead"));
    ASSERT_EQ(f.s().zooms.size(), 1u);
    ValueSlider* close = sliderTitled(panel, "How close");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->valueText(), "1.6×");

    // A drag is one step; every move one assignment; the control is kept
    // (its grab too) while the panel shows each change.
    int assignments = 0;
    QObject::connect(&f.m().document(), &EditDocument::assigned, [&] { ++assignments; });
    const std::size_t before = f.steps();
    QSlider* track = close->findChild<QSlider*>();
    const double from = (1.6 - 1.1) / (4.0 - 1.1);
    QTest::mousePress(track, Qt::LeftButton, {}, handleAt(track, from));
    for (int i = 1; i <= 10; ++i) {
        QTest::mouseMove(track, handleAt(track, from + (1 - from) * i / 10));
        ASSERT_TRUE(track->isSliderDown());
        ASSERT_EQ(sliderTitled(panel, "How close"), close);
    }
    QTest::mouseRelease(track, Qt::LeftButton, {}, handleAt(track, 1));
    EXPECT_GT(assignments, 3);
    EXPECT_EQ(f.steps(), before + 1);
    EXPECT_NEAR(f.s().zooms.front().scale, 4.0, 1e-9);
    EXPECT_EQ(close->valueText(), QString::asprintf("%.1f×", f.s().zooms.front().scale));

    // Following: the switch and its hint.
    SwitchRow* follow = findShown<SwitchRow>(panel, "Follow the cursor");
    ASSERT_TRUE(follow && follow->isOn());
    const QString following = "The zoom glides after your cursor so it stays in frame. Clicking the picture pins the "
                              "zoom to that spot instead.";
    const QString pinned = "Click the picture where the zoom should aim. On the blue row, drag the block to move it, "
                           "or its ends to change how long it lasts.";
    EXPECT_TRUE(findShown<QLabel>(panel, following));
    click(follow);
    EXPECT_FALSE(f.s().zooms.front().followCursor);
    EXPECT_TRUE(findShown<QLabel>(panel, pinned));
    EXPECT_FALSE(findShown<QLabel>(panel, following));

    // Remove: the zoom and the group go.
    click(findShown<QAbstractButton>(panel, "Remove this zoom"));
    EXPECT_TRUE(f.s().zooms.empty());
    EXPECT_FALSE(sliderTitled(panel, "How close"));
    EXPECT_FALSE(findShown<SwitchRow>(panel, "Follow the cursor"));
}

// Two zooms sharing an id: the first is read and written, never the second;
// a binding whose zoom has gone reads its copy and writes nothing.
TEST(ZoomPanel, TheBindingReadsTheFirstOfEqualIdsAndDropsWritesOnceGone)
{
    PanelTake take(6, false, drawnPointer());
    SidebarFixture f(take.recording(), {270, 1200});
    ZoomSegment first = zoomAt(1, 2.0);
    ZoomSegment twin = zoomAt(3, 3.0);
    twin.id = first.id;
    f.m().document().set(field<&EditSettings::zooms>, {first, twin});
    f.m().selectZoom(first.id);
    f.openOnly("zoom");
    QWidget* panel = f.panel("zoom");
    ValueSlider* close = sliderTitled(panel, "How close");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->valueText(), "2.0×");
    dragSlider(close, 0.0);
    EXPECT_NEAR(f.s().zooms[0].scale, 1.1, 1e-9);
    EXPECT_EQ(f.s().zooms[1], twin);

    auto binding = ElementBinding<&EditSettings::zooms>::find(f.m().document(), first.id);
    ASSERT_TRUE(binding);
    f.m().document().transaction([](EditSettings& s) { s.zooms.clear(); });
    int assignments = 0;
    QObject::connect(&f.m().document(), &EditDocument::assigned, [&] { ++assignments; });
    EXPECT_NEAR(binding->read().scale, 1.1, 1e-9) << "the copy found when it was made";
    ZoomSegment changed = binding->read();
    changed.scale = 3;
    binding->write(changed);
    EXPECT_EQ(assignments, 0);
    EXPECT_TRUE(f.s().zooms.empty());
    EXPECT_FALSE(sliderTitled(panel, "How close")) << "the group goes with the zoom";
}
