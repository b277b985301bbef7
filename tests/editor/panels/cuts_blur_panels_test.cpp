// The Trim & cuts and Blur panels, and the layer on which a blur box is drawn
// over the picture.

#include "panel_test_support.h"

#include "editor/panels/blur_panel.h"
#include "editor/window/preview_card.h"
#include "editor/window/window_test_support.h"

#include <iostream>

using namespace quorbel;
using namespace quorbel::test;

namespace {

const QString kRemoveRange = "Remove the selected part (Delete)";

bool shown(QWidget* panel, const QString& text) { return findShown<QAbstractButton>(panel, text) != nullptr; }

QString timeText(QWidget* panel, const QString& title)
{
    for (QLabel* l : panel->findChildren<QLabel*>())
        if (l->text() == title)
            return l->parentWidget()->findChildren<QLabel*>().back()->text();
    return {};
}

} // namespace

TEST(CutsPanel, ShowsTheTrimAndOffersWhatApplies)
{
    PanelTake take(10, false);
    SidebarFixture f(take.recording(), {270, 700});
    f.openOnly("cuts");
    QWidget* panel = f.panel("cuts");
    EXPECT_EQ(timeText(panel, "Starts at"), "00:00:00");
    EXPECT_EQ(timeText(panel, "Ends at"), "00:10:00");
    for (const char* link : {"Reset start and end", "Put this part back", "Put everything back"})
        EXPECT_FALSE(shown(panel, link)) << link;
    EXPECT_FALSE(shown(panel, kRemoveRange));

    // Either end alone counts as a trim.
    struct Trim {
        double start;
        std::optional<double> end;
        const char *starts, *ends;
    };
    for (const Trim& t : {Trim {0, 8.5, "00:00:00", "00:08:15"}, Trim {2.5, std::nullopt, "00:02:15", "00:10:00"}}) {
        f.m().document().transaction([&](EditSettings& s) {
            s.trimStart = t.start;
            s.trimEnd = t.end;
        });
        EXPECT_EQ(timeText(panel, "Starts at"), t.starts);
        EXPECT_EQ(timeText(panel, "Ends at"), t.ends);
        ASSERT_TRUE(shown(panel, "Reset start and end"));
        click(findShown<QAbstractButton>(panel, "Reset start and end"));
        EXPECT_FALSE(f.m().isTrimmed());
        EXPECT_FALSE(shown(panel, "Reset start and end"));
    }

    // A range: removed with the link.
    f.m().selectRange({4, 5});
    ASSERT_TRUE(shown(panel, kRemoveRange));
    click(findShown<QAbstractButton>(panel, kRemoveRange));
    ASSERT_EQ(f.s().cuts.size(), 1u);
    EXPECT_EQ(f.s().cuts[0].start, 4);
    EXPECT_FALSE(shown(panel, kRemoveRange));

    // A chosen cut: put back; the link goes although the id stays selected.
    const QUuid cut = f.s().cuts[0].id;
    f.m().selectCut(cut);
    ASSERT_TRUE(shown(panel, "Put this part back"));
    click(findShown<QAbstractButton>(panel, "Put this part back"));
    EXPECT_TRUE(f.s().cuts.empty());
    EXPECT_EQ(f.m().selectedCut(), cut);
    EXPECT_FALSE(shown(panel, "Put this part back"));
    EXPECT_FALSE(shown(panel, "Put everything back"));

    // Everything back keeps a chosen range; a tiny range still offers removal.
    f.m().document().set(field<&EditSettings::cuts>, {CutRange {QUuid::createUuid(), 1, 2}, CutRange {QUuid::createUuid(), 6, 7}});
    f.m().selectRange({3, 3.04});
    ASSERT_TRUE(shown(panel, "Put everything back"));
    click(findShown<QAbstractButton>(panel, "Put everything back"));
    EXPECT_TRUE(f.s().cuts.empty());
    EXPECT_TRUE(f.m().selectedRange().has_value());
    EXPECT_TRUE(shown(panel, kRemoveRange));
    click(findShown<QAbstractButton>(panel, kRemoveRange));
    EXPECT_TRUE(f.s().cuts.empty()) << "the model ignores a range of 0.05 s or less";
}

TEST(BlurPanel, EditsTheSelectedBoxOneAssignmentPerChange)
{
    PanelTake take(4, false);
    SidebarFixture f(take.recording(), {270, 700});
    f.openOnly("blur");
    QWidget* panel = f.panel("blur");
    EXPECT_FALSE(panel->findChild<SegmentedPicker*>()->isVisibleTo(panel));
    click(findShown<QAbstractButton>(panel, "Blur part of the screen"));
    ASSERT_EQ(f.s().blurs.size(), 1u);
    EXPECT_EQ(f.m().selectedBlur(), f.s().blurs[0].id);
    auto* style = panel->findChild<SegmentedPicker*>();
    ASSERT_TRUE(style->isVisibleTo(panel));
    EXPECT_EQ(style->current(), 0);
    ASSERT_TRUE(sliderTitled(panel, "Strength"));
    EXPECT_EQ(sliderTitled(panel, "Strength")->valueText(), "60%");

    int assignments = 0;
    QObject::connect(&f.m().document(), &EditDocument::assigned, [&] { ++assignments; });
    dragSlider(sliderTitled(panel, "Strength"), 1.0, 6);
    EXPECT_EQ(sliderTitled(panel, "Strength")->valueText(), "100%");
    EXPECT_EQ(f.s().blurs[0].strength, 1);
    const int drag = assignments;
    clickSegment(style, 2);
    EXPECT_EQ(assignments, drag + 1);
    EXPECT_EQ(f.s().blurs[0].style, BlurStyle::solid);
    EXPECT_FALSE(sliderTitled(panel, "Strength")) << "no strength for a solid box";
    clickSegment(style, 1);
    ASSERT_TRUE(sliderTitled(panel, "Strength"));
    EXPECT_EQ(sliderTitled(panel, "Strength")->valueText(), "100%") << "kept";
    dragSlider(sliderTitled(panel, "Strength"), 0.0, 6);
    EXPECT_EQ(sliderTitled(panel, "Strength")->valueText(), "0%");

    // A selection naming no box: the button and the hint only.
    f.m().selectBlur(QUuid::createUuid());
    EXPECT_FALSE(style->isVisibleTo(panel));
    EXPECT_FALSE(shown(panel, "Remove this blur"));
    f.m().selectBlur(f.s().blurs[0].id);
    click(findShown<QAbstractButton>(panel, "Remove this blur"));
    EXPECT_TRUE(f.s().blurs.empty());
    EXPECT_FALSE(style->isVisibleTo(panel));
}

namespace {

// The window over a take with a selected box, and its drawing layer.
struct Drawing {
    PanelTake take;
    std::optional<Window> w;
    BlurDrawingLayer* layer = nullptr;

    explicit Drawing(bool cameraOnly = false) : take(4, cameraOnly)
    {
        installEditorPanels();
        w.emplace(take.recording());
        if (cameraOnly)
            w->set([](EditSettings& s) { s.camera.layout = CameraLayout::cameraOnly; });
        w->m().addBlur();
        QCoreApplication::processEvents();
        layer = w->view->findChild<BlurDrawingLayer*>();
    }
    const BlurRegion& box() { return w->m().settings().blurs.front(); }
    void drag(QPointF from, QPointF to, int steps = 6)
    {
        QTest::mousePress(layer, Qt::LeftButton, {}, from.toPoint());
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(layer, (from + (to - from) * i / steps).toPoint());
        QTest::mouseRelease(layer, Qt::LeftButton, {}, to.toPoint());
    }
    // The picture's rectangle in the layer (the box drawn across all of it);
    // the box is left small in its lower right corner.
    QRectF picture()
    {
        const QSizeF size(layer->size());
        w->m().drawBlur(QPointF(-5000, -5000), QPointF(5000, 5000), size);
        const QRectF all = *layer->outline();
        w->m().drawBlur(all.topLeft() + QPointF(all.width() * 0.9, all.height() * 0.9), all.bottomRight(), size);
        return all;
    }
};

} // namespace

TEST(BlurDrawing, DrawsInAnyDirectionClampedToThePicture)
{
    Drawing d;
    ASSERT_TRUE(d.layer);
    EXPECT_EQ(d.layer->cursor().shape(), Qt::CrossCursor);
    const QRectF pic = d.picture();
    ASSERT_GT(pic.width(), 100);
    const QPointF a = pic.topLeft() + QPointF(pic.width() * 0.2, pic.height() * 0.3);
    const QPointF b = pic.topLeft() + QPointF(pic.width() * 0.6, pic.height() * 0.7);

    d.drag(a, b);
    const BlurRegion downRight = d.box();
    EXPECT_NEAR(downRight.x, 0.2, 0.01);
    EXPECT_NEAR(downRight.w, 0.4, 0.01);
    d.picture(); // the box out of the way: a drag from inside it would move it
    d.drag(b, a);
    EXPECT_NEAR(d.box().x, downRight.x, 1e-9);
    EXPECT_NEAR(d.box().y, downRight.y, 1e-9);
    EXPECT_NEAR(d.box().w, downRight.w, 1e-9);
    EXPECT_NEAR(d.box().h, downRight.h, 1e-9);

    // Past the picture: shown as drawn while dragging, clamped on release.
    const QPointF outside = pic.bottomRight() + QPointF(8, 8);
    d.picture();
    QTest::mousePress(d.layer, Qt::LeftButton, {}, a.toPoint());
    QTest::mouseMove(d.layer, outside.toPoint());
    EXPECT_GT(d.layer->outline()->right(), pic.right() + 4);
    QTest::mouseRelease(d.layer, Qt::LeftButton, {}, outside.toPoint());
    EXPECT_NEAR(d.box().x + d.box().w, 1, 1e-9);
    EXPECT_NEAR(d.box().y + d.box().h, 1, 1e-9);

    // A press that moves less than 2 points, and a box too thin to keep,
    // change nothing.
    const BlurRegion kept = d.box();
    d.drag(pic.center(), pic.center() + QPointF(1, 1), 2);
    EXPECT_EQ(d.box(), kept);
    d.drag(pic.topLeft() + QPointF(5, 5), pic.topLeft() + QPointF(5 + pic.width() * 0.004, 60));
    EXPECT_EQ(d.box(), kept);
    EXPECT_EQ(*d.layer->outline(), *d.w->m().selectedBlurFrame(QSizeF(d.layer->size())));
}

TEST(BlurDrawing, ADragFromInsideMovesTheBoxWhichStaysOnThePicture)
{
    Drawing d;
    const QRectF pic = d.picture();
    d.drag(pic.topLeft() + QPointF(pic.width() * 0.4, pic.height() * 0.4),
           pic.topLeft() + QPointF(pic.width() * 0.6, pic.height() * 0.6));
    const BlurRegion before = d.box();
    ASSERT_NEAR(before.x, 0.4, 0.01);
    const QRectF frame = *d.layer->outline();
    d.drag(frame.center(), frame.center() + QPointF(pic.width() * 0.1, 0));
    EXPECT_NEAR(d.box().x, before.x + 0.1, 0.01);
    EXPECT_EQ(d.box().w, before.w) << "a move keeps the size";
    EXPECT_EQ(d.box().y, before.y);
    d.drag(d.layer->outline()->center(), d.layer->outline()->center() + QPointF(5000, 5000), 10);
    EXPECT_NEAR(d.box().x + d.box().w, 1, 1e-9);
    EXPECT_NEAR(d.box().y + d.box().h, 1, 1e-9);
}

TEST(BlurDrawing, WithoutAScreenPictureNothingIsDrawnOrMoved)
{
    Drawing d(true);
    ASSERT_TRUE(d.layer);
    EXPECT_FALSE(d.layer->outline());
    const BlurRegion kept = d.box();
    QTest::mousePress(d.layer, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(d.layer, QPoint(120, 90));
    EXPECT_TRUE(d.layer->outline()) << "the live outline of a drag is shown";
    QTest::mouseRelease(d.layer, Qt::LeftButton, {}, QPoint(120, 90));
    EXPECT_EQ(d.box(), kept);
    EXPECT_FALSE(d.layer->outline());
}

// A box drawn on the picture hides what lies under it in the preview: inside
// the outline the checkerboard is gone, beside it the squares stay.
TEST(BlurDrawing, TheDrawnBoxHidesThePictureUnderItInThePreview)
{
    test::TempHome home;
    const std::filesystem::path folder = std::filesystem::path(home.home()) / "Take 1";
    std::filesystem::create_directories(folder);
    ffmpeg({"-f", "lavfi", "-i", "nullsrc=s=640x360:r=30:d=3,geq=lum='if(mod(floor(X/8)+floor(Y/8)\\,2)\\,235\\,16)':cb=128:cr=128",
            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", q(folder / "screen.mov")});
    RecordingMeta {}.write(folder);
    installEditorPanels();
    Window w(Recording {folder});
    w.set([](EditSettings& s) { s.background.kind = BackgroundKind::solid; });
    w.m().addBlur();
    w.m().document().transaction([](EditSettings& s) { s.blurs[0].strength = 1; });
    QCoreApplication::processEvents();
    auto* layer = w.view->findChild<BlurDrawingLayer*>();
    ASSERT_TRUE(layer);
    const QPointF from(layer->width() * 0.30, layer->height() * 0.35);
    const QPointF to = from + QPointF(190, 110);
    QTest::mousePress(layer, Qt::LeftButton, {}, from.toPoint());
    for (int i = 1; i <= 6; ++i)
        QTest::mouseMove(layer, (from + (to - from) * i / 6).toPoint());
    QTest::mouseRelease(layer, Qt::LeftButton, {}, to.toPoint());
    const QRect box = layer->outline()->toAlignedRect().translated(layer->mapTo(w.view.get(), QPoint(0, 0)));

    // The spread of grey levels in a rectangle of the window's picture.
    const auto detail = [](const QImage& image, QRect r) {
        double sum = 0, squares = 0;
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); y += 2)
            for (int x = r.left(); x <= r.right(); x += 2) {
                const double v = qGray(image.pixel(x, y));
                sum += v;
                squares += v * v;
                ++n;
            }
        const double mean = sum / n;
        return std::sqrt(std::max(0.0, squares / n - mean * mean));
    };
    const QRect inside = box.adjusted(10, 10, -10, -10);
    const QRect beside = inside.translated(-inside.width() - 30, 0);
    QImage shot;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shot = w.view->grab().toImage().scaled(w.view->size());
            return detail(shot, inside) < detail(shot, beside) / 3 && detail(shot, beside) > 40;
        },
        10000))
        << "inside " << detail(shot, inside) << ", beside " << detail(shot, beside);
    std::cout << "detail inside " << detail(shot, inside) << ", beside " << detail(shot, beside) << "\n";
    shot.save(QString::fromStdString((screenshotDir("sidebar") / "blur-drawing.png").string()));
}
