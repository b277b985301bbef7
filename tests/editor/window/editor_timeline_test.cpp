// The timeline on loaded takes, driven by pointer input: blocks clicked,
// moved and resized, the trim handles, the filmstrip's clicks and drags, lane
// taps, the playhead, the ruler; the thumbnails; what a playhead tick
// repaints; and pictures of the lanes and the filmstrip.

#include "window_test_support.h"

#include "editor/window/control_row.h"
#include "editor/window/editor_timeline.h"
#include "editor/window/filmstrip.h"
#include "editor/window/player_view.h"
#include "editor/window/playhead_line.h"
#include "editor/window/preview_card.h"
#include "editor/window/trim_handle.h"

#include <QSignalSpy>

#include <map>
#include <set>

using namespace quorbel;
using namespace quorbel::test;

namespace {

// A 30 s take and its timeline alone, 628 wide: 600 points of content, 20 a second.
struct Timeline : Opened<EditorTimeline> {
    SolidTake take {"Take 1", 30, QStringLiteral("0x2F6FD0"), 5};

    Timeline()
    {
        Theme::apply(*qApp);
        model = std::make_shared<EditorModel>(take.recording());
        EXPECT_TRUE(waitLoaded(*model));
        model->player().setMuted(true);
        view = std::make_unique<EditorTimeline>(*model);
        view->resize(628, 248);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        EXPECT_DOUBLE_EQ(view->pps(), 20);
    }
    ~Timeline()
    {
        // Closed while its folder still exists.
        view.reset();
        model->teardown();
    }
    // Timeline coordinates of time t on the filmstrip, and of a lane at t.
    QPoint strip(double t, int dy = 29) const { return QPoint(14 + static_cast<int>(std::lround(t * 20)), 12 + dy); }
    QPoint inLane(const QString& lane, double t) const
    {
        TimelineLane* l = view->lane(lane);
        return rectIn(view.get(), l).topLeft() + QPoint(TimelineLane::margin + static_cast<int>(std::lround(t * 20)), 11);
    }
    const ZoomSegment& zoom() { return m().settings().zooms.front(); }
};

ZoomSegment zoomAt(double start, double end)
{
    ZoomSegment z;
    z.start = start;
    z.end = end;
    return z;
}

TextOverlay textAt(double start, double end, const std::string& text)
{
    TextOverlay t;
    t.start = start;
    t.end = end;
    t.text = text;
    return t;
}

BlurRegion blurAt(double start, double end) { return BlurRegion {QUuid::createUuid(), start, end}; }

LayoutSection sectionAt(double start, double end, SectionKind kind = SectionKind::split, bool isAuto = true)
{
    LayoutSection s;
    s.start = start;
    s.end = end;
    s.kind = kind;
    s.isAuto = isAuto;
    return s;
}

CameraMoment momentAt(double start, double end) { return CameraMoment {QUuid::createUuid(), start, end}; }

MusicSettings musicAt(double start, std::optional<double> end)
{
    MusicSettings m;
    m.file = "music-0A1B2C3D.m4a"; // never opened here: the lane needs only the settings
    m.title = "Theme Song";
    m.start = start;
    m.end = end;
    return m;
}

Caption captionAt(double start, double end, const std::string& text = "Hello there")
{
    Caption c;
    c.start = start;
    c.end = end;
    c.text = text;
    c.words = {CaptionWord {"Hello", start, start + 1}, CaptionWord {"there", start + 1, end}};
    return c;
}

// The lanes shown, top to bottom.
std::vector<QString> laneOrder(EditorTimeline* view)
{
    std::vector<std::pair<int, QString>> found;
    for (TimelineLane* lane : view->findChildren<TimelineLane*>())
        if (lane->isVisible())
            found.emplace_back(lane->y(), lane->objectName().mid(5)); // after "lane."
    std::sort(found.begin(), found.end());
    std::vector<QString> out;
    for (const auto& [y, name] : found)
        out.push_back(name);
    return out;
}

} // namespace

TEST(EditorTimelineBlocks, AClickSelectsADragSelectsThenMoves)
{
    Timeline t;
    t.set([](EditSettings& s) { s.zooms = {zoomAt(5, 8)}; });
    const QUuid id = t.zoom().id;
    const QPoint body = t.inLane("zooms", 6.5);
    SegmentBar* bar = t.view->lane("zooms")->bar(id);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->values().label, QString::fromUtf8("2.0\u00D7"));
    EXPECT_EQ(under(t.view.get(), body), bar);

    // Under 3 points: a click.
    dragOn(t.view.get(), body, QPoint(2, 1), 2);
    EXPECT_EQ(t.m().selectedZoom(), id);
    EXPECT_DOUBLE_EQ(t.zoom().start, 5);
    t.m().setSelectedZoom(std::nullopt);

    // A drag of 40 points: 2 s later, the length kept, selected on the way.
    dragOn(t.view.get(), body, QPoint(40, 0), 10);
    EXPECT_EQ(t.m().selectedZoom(), id);
    EXPECT_DOUBLE_EQ(t.zoom().start, 7);
    EXPECT_DOUBLE_EQ(t.zoom().end, 10);
    EXPECT_FALSE(bar->drag().origin);
}

TEST(EditorTimelineBlocks, MovesStopAtTheEndsOfTheTake)
{
    Timeline t;
    struct Case {
        double start, end;
        int dx;
        double wantStart, wantEnd;
    };
    for (const Case c : {Case {5, 8, -400, 0, 3}, Case {20, 25, 400, 25, 30}, Case {2, 40, 200, 0, 38},
                         Case {2, 40, -200, 0, 38}}) {
        t.set([&](EditSettings& s) { s.zooms = {zoomAt(c.start, c.end)}; });
        dragOn(t.view.get(), t.inLane("zooms", c.start + 1), QPoint(c.dx, 0), 12);
        EXPECT_DOUBLE_EQ(t.zoom().start, c.wantStart) << c.start << " by " << c.dx;
        EXPECT_DOUBLE_EQ(t.zoom().end, c.wantEnd) << c.start << " by " << c.dx;
    }
}

TEST(EditorTimelineBlocks, ResizesStopAtTheLeastLengthAndTheEnds)
{
    Timeline t;
    struct Case {
        bool left;
        int dx;
        double wantStart, wantEnd;
    };
    for (const Case c : {Case {true, 300, 7.7, 8}, Case {true, -300, 0, 8}, Case {false, -300, 5, 5.3},
                         Case {false, 600, 5, 30}}) {
        t.set([](EditSettings& s) { s.zooms = {zoomAt(5, 8)}; });
        const QPoint edge = t.inLane("zooms", c.left ? 5 : 8) + QPoint(c.left ? 2 : -2, 0);
        dragOn(t.view.get(), edge, QPoint(c.dx, 0), 12);
        EXPECT_NEAR(t.zoom().start, c.wantStart, 1e-9) << c.left << " " << c.dx;
        EXPECT_NEAR(t.zoom().end, c.wantEnd, 1e-9) << c.left << " " << c.dx;
    }
    EXPECT_EQ(t.view->lane("zooms")->bars().front()->cursor().shape(), Qt::ArrowCursor);
}

TEST(EditorTimelineBlocks, AShortBlockIsDrawnFourteenPointsWide)
{
    Timeline t;
    t.set([](EditSettings& s) { s.zooms = {zoomAt(10, 10.1)}; }); // 2 points
    TimelineLane* lane = t.view->lane("zooms");
    const QImage shot = lane->grab().toImage();
    int blue = 0;
    for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, 11);
        if (c.blueF() > 0.5 && c.redF() < 0.45)
            ++blue;
    }
    EXPECT_GE(blue, 13);
    EXPECT_LE(blue, 15);
    EXPECT_DOUBLE_EQ(lane->bars().front()->blockWidth(), 14);
    // Unselected: no outline, no grips; its right handle on the 14-point edge still resizes it.
    dragOn(t.view.get(), t.inLane("zooms", 10) + QPoint(14 - 2, 0), QPoint(40, 0), 8);
    EXPECT_NEAR(t.zoom().end, 12.1, 1e-9);
}

// The WCAG contrast ratio of two opaque colours (1 to 21).
double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A block's label reads on the block, selected or not, on the light lanes
// too (the blur lane's near white, the spotlights' yellow): the pixel of the
// label that stands out most from the block's ground does so by 4.5 or more.
TEST(EditorTimelineBlocks, ALabelReadsOnItsBlockSelectedOrNot)
{
    Timeline t;
    const BlurRegion blur = blurAt(2, 12);
    const CameraMoment moment = momentAt(15, 25);
    t.set([&](EditSettings& s) {
        s.blurs = {blur};
        s.cameraMoments = {moment};
    });
    const auto check = [&](const QString& lane, bool selected) {
        SCOPED_TRACE(lane.toStdString() + (selected ? " selected" : ""));
        QCoreApplication::processEvents();
        SegmentBar* bar = t.view->lane(lane)->bars().front();
        ASSERT_EQ(bar->values().selected, selected);
        const QImage shot = t.view->grab().toImage();
        const QRect block = rectIn(t.view.get(), bar).adjusted(SegmentBar::overhang, 0, -SegmentBar::overhang, 0);
        // Inside the selection's outline and clear of the label.
        const QColor ground = shot.pixelColor(block.left() + 8, block.center().y());
        double best = 1;
        for (int y = block.top() + 4; y < block.bottom() - 3; ++y)
            for (int x = block.center().x() - 40; x < block.center().x() + 40; ++x)
                best = std::max(best, contrast(shot.pixelColor(x, y), ground));
        EXPECT_GE(best, 4.5);
        saveShot(shot, "timeline-label-" + lane.toStdString() + (selected ? "-selected" : "") + ".png");
    };
    check("blurs", false);
    check("spotlights", false);
    t.m().selectBlur(blur.id);
    check("blurs", true);
    t.m().selectMoment(moment.id);
    check("spotlights", true);
    check("blurs", false);
}

TEST(EditorTimelineBlocks, TwoOverlappingZoomsMakeTwoRows)
{
    Timeline t;
    t.set([](EditSettings& s) {
        s.zooms = {zoomAt(2, 6), zoomAt(4, 8)};
        s.texts = {};
    });
    TimelineLane* lane = t.view->lane("zooms");
    EXPECT_EQ(lane->height(), 50);
    const auto& z = t.m().settings().zooms;
    EXPECT_EQ(lane->bar(z[1].id)->y() - lane->bar(z[0].id)->y(), 26);
    EXPECT_NE(t.view->lane("texts"), nullptr); // shown empty
    EXPECT_EQ(t.view->lane("texts")->height(), 24);
    EXPECT_EQ(t.view->lane("blurs"), nullptr); // absent until it has a box
}

TEST(EditorTimelineLanes, ATapClearsLaneSelectionsButKeepsSpotlightSectionAndBlur)
{
    Timeline t;
    t.set([](EditSettings& s) { s.zooms = {zoomAt(1, 3)}; });
    t.m().selectZoom(t.zoom().id);
    clickOn(t.view.get(), t.inLane("zooms", 20));
    EXPECT_FALSE(t.m().selectedZoom());
    EXPECT_NEAR(t.m().clock().time(), 20, 0.06);

    t.m().addBlur();
    const auto blur = t.m().selectedBlur();
    ASSERT_TRUE(blur);
    const QUuid moment = QUuid::createUuid(), section = QUuid::createUuid();
    clickOn(t.view.get(), t.inLane("texts", 12));
    EXPECT_EQ(t.m().selectedBlur(), blur);
    EXPECT_NEAR(t.m().clock().time(), 12, 0.06);
    t.m().setSelectedMoment(moment);
    clickOn(t.view.get(), t.inLane("texts", 14));
    EXPECT_EQ(t.m().selectedMoment(), moment);
    t.m().setSelectedSection(section);
    clickOn(t.view.get(), t.inLane("texts", 16));
    EXPECT_EQ(t.m().selectedSection(), section);
    t.m().setSelectedMusic(true);
    t.m().setSelectedCut(QUuid::createUuid());
    clickOn(t.view.get(), t.inLane("texts", 18));
    EXPECT_FALSE(t.m().selectedMusic());
    EXPECT_FALSE(t.m().selectedCut());
}

TEST(EditorTimelineLanes, SectionsSpotlightsMusicAndCaptionsHaveALaneWhileTheyHaveContent)
{
    Timeline t;
    t.view->resize(628, 400);
    struct Case {
        QString lane;
        std::function<void(EditSettings&)> add; // one item, 10–14 s
        QString label;
        QColor color;
        std::function<bool(EditorModel&)> selected;
        std::vector<QString> order; // with a zoom, a text and a blur box
    };
    const Case cases[] = {
        {"sections", [](EditSettings& s) { s.sections = {sectionAt(10, 14)}; },
         QString::fromUtf8("Side by side \u00B7 Auto"),
         Theme::green, [](EditorModel& m) { return m.selectedSection() == m.settings().sections.front().id; },
         {"zooms", "texts", "sections", "blurs"}},
        {"spotlights", [](EditSettings& s) { s.cameraMoments = {momentAt(10, 14)}; }, "Spotlight", Theme::yellow,
         [](EditorModel& m) { return m.selectedMoment() == m.settings().cameraMoments.front().id; },
         {"zooms", "texts", "spotlights", "blurs"}},
        {"music", [](EditSettings& s) { s.music = musicAt(10, 14); }, QString::fromUtf8("\u266A Theme Song"),
         Theme::pink, [](EditorModel& m) { return m.selectedMusic(); }, {"zooms", "texts", "blurs", "music"}},
        {"captions", [](EditSettings& s) { s.captions = {captionAt(10, 14)}; }, "Hello there", Theme::purple,
         [](EditorModel& m) { return m.selectedCaption() == m.settings().captions.front().id; },
         {"zooms", "texts", "blurs", "captions"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lane.toStdString());
        t.set([&](EditSettings& s) {
            s.zooms = {zoomAt(1, 3)};
            s.texts = {};
            s.blurs = {blurAt(20, 24)};
        });
        EXPECT_EQ(laneOrder(t.view.get()), (std::vector<QString> {"zooms", "texts", "blurs"}));
        const int rulerBefore = t.view->ruler()->y();
        t.set(c.add);
        EXPECT_EQ(laneOrder(t.view.get()), c.order);
        TimelineLane* lane = t.view->lane(c.lane);
        ASSERT_NE(lane, nullptr);
        EXPECT_EQ(lane->height(), 24);
        EXPECT_EQ(t.view->ruler()->y(), rulerBefore + 31) << "one more lane of one row";
        ASSERT_EQ(lane->bars().size(), 1);
        SegmentBar* bar = lane->bars().front();
        EXPECT_EQ(bar->values().label, c.label);
        EXPECT_EQ(rectIn(t.view.get(), bar).left() + SegmentBar::overhang, 14 + 10 * 20);
        EXPECT_EQ(static_cast<int>(std::lround(bar->blockWidth())), 4 * 20);

        // Drawn in the lane's colour at three quarters over the lane.
        const QImage shot = t.view->grab().toImage();
        const QPoint inBlock = t.inLane(c.lane, 10) + QPoint(5, 0);
        const QColor empty = shot.pixelColor(t.inLane(c.lane, 27));
        const QColor want = QColor::fromRgbF(0.75f * c.color.redF() + 0.25f * empty.redF(),
                                             0.75f * c.color.greenF() + 0.25f * empty.greenF(),
                                             0.75f * c.color.blueF() + 0.25f * empty.blueF());
        EXPECT_LT(colourDistance(shot.pixelColor(inBlock), want), 0.03)
            << shot.pixelColor(inBlock).name().toStdString() << " for " << want.name().toStdString();

        // A click selects it, and it shows so.
        t.m().selectZoom(t.zoom().id);
        clickOn(t.view.get(), t.inLane(c.lane, 12));
        EXPECT_TRUE(c.selected(t.m()));
        EXPECT_FALSE(t.m().selectedZoom());
        EXPECT_TRUE(t.view->lane(c.lane)->bars().front()->values().selected);

        // Gone with its content.
        t.set([](EditSettings& s) {
            s.sections.clear();
            s.cameraMoments.clear();
            s.music.reset();
            s.captions.clear();
        });
        EXPECT_EQ(t.view->lane(c.lane), nullptr);
        EXPECT_EQ(t.view->ruler()->y(), rulerBefore);
    }
}

TEST(EditorTimelineLanes, AllSevenStackInOrderAndTheTimelineGrowsForThem)
{
    SolidTake take("Take 1", 30, QStringLiteral("0x2F6FD0"), 5);
    Window w(take.recording());
    w.set([&](EditSettings& s) {
        s.zooms = {zoomAt(2, 9)};
        s.texts = {textAt(3, 9, "Welcome")};
        s.sections = {sectionAt(0, 8, SectionKind::cameraOnly, false), sectionAt(8, 20),
                      sectionAt(20, 30, SectionKind::screenOnly, false)};
        s.cameraMoments = {momentAt(0, 4), momentAt(25, 30)};
        s.blurs = {blurAt(15, 22)};
        s.music = musicAt(1, 40);
        s.captions = {captionAt(1, 4.5), captionAt(4.5, 8, "and welcome back"), captionAt(7, 10, "to the tour")};
    });
    EditorTimeline* timeline = w.view->timeline();
    EXPECT_EQ(laneOrder(timeline),
              (std::vector<QString> {"zooms", "texts", "sections", "spotlights", "blurs", "music", "captions"}));
    // One under the other, 7 apart, the captions on two rows.
    int y = 12 + 58 + 7;
    for (const QString& name : laneOrder(timeline)) {
        TimelineLane* lane = timeline->lane(name);
        EXPECT_EQ(lane->y(), y) << name.toStdString();
        EXPECT_EQ(lane->height(), name == "captions" ? 50 : 24) << name.toStdString();
        y += lane->height() + 7;
    }
    EXPECT_EQ(timeline->ruler()->y(), y);
    EXPECT_EQ(timeline->contentHeight(), y + 14 + 12);
    // Five lanes beyond zooms and texts, and the captions' second row.
    EXPECT_EQ(w.m().extraTimelineRows(), 6);
    QCoreApplication::processEvents();
    // Lanes are taller than the rows the window counts for them: the window
    // gives the timeline its content's height so the ruler shows whole.
    EXPECT_GT(timeline->contentHeight(), 170 + 26 * 6);
    EXPECT_EQ(timeline->height(), timeline->contentHeight());
    EXPECT_LE(timeline->ruler()->geometry().bottom() + 1, timeline->height() - 12);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rectIn(w.view.get(), timeline).bottom() == w.view->height() - 12 - 1; }, 5000));
    saveShot(w.view->grab().toImage(), "window-seven-lanes.png");

    // The music's stored end lies past the take: its block ends with the take.
    SegmentBar* music = timeline->lane("music")->bars().front();
    EXPECT_NEAR(rectIn(timeline, music).right() + 1 - SegmentBar::overhang, timeline->width() - 14, 1);

    // A picture of the whole of it, at its natural height.
    w.m().selectSection(w.m().settings().sections[1].id);
    w.m().seek(12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.m().thumbnails().size() == 24; }, 30000));
    EditorTimeline alone(w.m());
    alone.resize(timeline->width(), timeline->contentHeight());
    alone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
    saveShot(alone.grab().toImage(), "timeline-seven-lanes.png");
}

TEST(EditorTimelineBlocks, MovesOfSectionsSpotlightsCaptionsAndMusicWriteTheDocument)
{
    Timeline t;
    t.view->resize(628, 400);
    using Writes = std::vector<EditSettings>;
    enum Part { body, leftEdge, rightEdge };
    struct Case {
        const char* name;
        QString lane;
        std::function<void(EditSettings&)> add;
        Part part;
        int dx;
        std::function<void(const Writes&, Timeline&)> check;
    };
    const Case cases[] = {
        {"a section becomes the user's before it moves", "sections",
         [](EditSettings& s) { s.sections = {sectionAt(10, 14)}; }, body, 40,
         [](const Writes& writes, Timeline& t) {
             const LayoutSection& first = writes.front().sections.front();
             EXPECT_FALSE(first.isAuto) << "made the user's in the same write as the new times";
             EXPECT_GT(first.start, 10);
             const LayoutSection& now = t.m().settings().sections.front();
             EXPECT_FALSE(now.isAuto);
             EXPECT_DOUBLE_EQ(now.start, 12);
             EXPECT_DOUBLE_EQ(now.end, 16);
             EXPECT_EQ(t.view->lane("sections")->bars().front()->values().label, "Side by side");
         }},
        {"automatic spotlights stop before a spotlight moves", "spotlights",
         [](EditSettings& s) {
             s.autoSpotlight = true;
             s.cameraMoments = {momentAt(10, 14)};
         },
         leftEdge, -60,
         [](const Writes& writes, Timeline& t) {
             EXPECT_FALSE(writes.front().autoSpotlight) << "stopped in the same write as the new times";
             EXPECT_LT(writes.front().cameraMoments.front().start, 10);
             EXPECT_FALSE(t.m().settings().autoSpotlight);
             const CameraMoment& now = t.m().settings().cameraMoments.front();
             EXPECT_DOUBLE_EQ(now.start, 7);
             EXPECT_DOUBLE_EQ(now.end, 14);
         }},
        {"a resized caption loses its word timings", "captions",
         [](EditSettings& s) { s.captions = {captionAt(10, 14)}; }, rightEdge, 40,
         [](const Writes& writes, Timeline& t) {
             EXPECT_TRUE(writes.front().captions.front().words.empty()) << "in the same write as the new times";
             EXPECT_GT(writes.front().captions.front().end, 14);
             const Caption& now = t.m().settings().captions.front();
             EXPECT_DOUBLE_EQ(now.start, 10);
             EXPECT_DOUBLE_EQ(now.end, 16);
             EXPECT_TRUE(now.words.empty());
             EXPECT_EQ(now.text, "Hello there");
         }},
        {"music moves with its end", "music", [](EditSettings& s) { s.music = musicAt(10, 14); }, body, -100,
         [](const Writes&, Timeline& t) {
             EXPECT_DOUBLE_EQ(t.m().settings().music->start, 5);
             EXPECT_EQ(t.m().settings().music->end, 9.0);
         }},
        {"music drawn to the take's end moves from there", "music",
         [](EditSettings& s) { s.music = musicAt(10, 40); }, body, -100,
         [](const Writes&, Timeline& t) {
             EXPECT_DOUBLE_EQ(t.m().settings().music->start, 5);
             EXPECT_EQ(t.m().settings().music->end, 25.0);
         }},
        {"music stretched to the take's end keeps no end", "music",
         [](EditSettings& s) { s.music = musicAt(10, 14); }, rightEdge, 400,
         [](const Writes&, Timeline& t) {
             EXPECT_DOUBLE_EQ(t.m().settings().music->start, 10);
             EXPECT_EQ(t.m().settings().music->end, std::nullopt);
             EXPECT_EQ(t.m().settings().music->title, "Theme Song");
         }},
        {"music stretched short of the end keeps it", "music",
         [](EditSettings& s) { s.music = musicAt(10, 14); }, rightEdge, 318,
         [](const Writes&, Timeline& t) {
             ASSERT_TRUE(t.m().settings().music->end);
             EXPECT_NEAR(*t.m().settings().music->end, 29.9, 1e-9);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.set([](EditSettings& s) {
            s.autoSpotlight = false;
            s.sections.clear();
            s.cameraMoments.clear();
            s.music.reset();
            s.captions.clear();
        });
        t.set(c.add);
        SegmentBar* bar = t.view->lane(c.lane)->bars().front();
        const QRect block = rectIn(t.view.get(), bar).adjusted(SegmentBar::overhang, 0, -SegmentBar::overhang, 0);
        const QPoint from = c.part == body ? block.center()
            : c.part == leftEdge          ? QPoint(block.left() + 2, block.center().y())
                                          : QPoint(block.right() - 2, block.center().y());
        Writes writes;
        const auto spy = QObject::connect(&t.m(), &EditorModel::settingsAssigned,
                                          [&] { writes.push_back(t.m().settings()); });
        dragOn(t.view.get(), from, QPoint(c.dx, 0), 10);
        QObject::disconnect(spy);
        ASSERT_FALSE(writes.empty());
        c.check(writes, t);
    }
}

TEST(EditorTimelineBlocks, ADragOfFiftyMovesIsOneUndoStepAndSetsOnlyItsLane)
{
    Timeline t;
    t.view->resize(628, 400);
    // Without automatic spotlights, which would follow the zoom into a lane of their own.
    t.set([](EditSettings& s) {
        s.autoSpotlight = false;
        s.zooms = {zoomAt(5, 8)};
        s.texts = {textAt(12, 15, "Hi")};
        s.blurs = {blurAt(20, 24)};
    });
    const EditSettings before = t.m().settings();
    t.m().selectZoom(before.zooms.front().id); // the press selects nothing new
    EditDocument& document = t.m().document();
    const auto steps = [&] { return document.undoDepth() + (document.stepOpen() ? 1 : 0); };
    const std::size_t stepsBefore = steps();
    std::map<QString, int> setsBefore;
    for (const QString lane : {"zooms", "texts", "blurs"})
        setsBefore[lane] = t.view->lane(lane)->sets();
    int assignments = 0;
    const auto spy = QObject::connect(&document, &EditDocument::assigned, [&] { ++assignments; });

    SegmentBar* bar = t.view->lane("zooms")->bars().front();
    dragOn(t.view.get(), rectIn(t.view.get(), bar).center(), QPoint(100, 0), 50);
    QObject::disconnect(spy);

    EXPECT_DOUBLE_EQ(t.m().settings().zooms.front().start, 10);
    EXPECT_LE(assignments, 51);
    EXPECT_GE(assignments, 1);
    EXPECT_EQ(t.view->lane("texts")->sets(), setsBefore["texts"]);
    EXPECT_EQ(t.view->lane("blurs")->sets(), setsBefore["blurs"]);
    EXPECT_GT(t.view->lane("zooms")->sets(), setsBefore["zooms"]);
    EXPECT_EQ(steps(), stepsBefore + 1);
    t.m().undo();
    EXPECT_EQ(t.m().settings(), before) << "one undo takes back the whole drag";
}

TEST(EditorTimelineTrim, HandlesStopAtTheirBoundsAndThePlayheadFollows)
{
    Timeline t;
    TrimHandle* start = t.view->trimHandle(true);
    TrimHandle* end = t.view->trimHandle(false);
    // Centred on the ends of the kept part.
    EXPECT_EQ(rectIn(t.view.get(), start).left() + 5, t.strip(0).x());
    EXPECT_EQ(rectIn(t.view.get(), end).left() + 5, t.strip(30).x());
    const auto handleAt = [&](TrimHandle* h) { return rectIn(t.view.get(), h).center(); };

    dragOn(t.view.get(), handleAt(start), QPoint(1000, 0), 10);
    EXPECT_DOUBLE_EQ(t.m().settings().trimStart, 29.5); // 0.5 s before the end
    EXPECT_NEAR(t.m().clock().time(), 29.5, 1e-9);
    dragOn(t.view.get(), handleAt(start), QPoint(-1000, 0), 10);
    EXPECT_DOUBLE_EQ(t.m().settings().trimStart, 0);

    dragOn(t.view.get(), handleAt(end), QPoint(-1000, 0), 10);
    EXPECT_EQ(t.m().settings().trimEnd, 0.5); // 0.5 s after the start
    EXPECT_NEAR(t.m().clock().time(), 0.5, 1e-9);
    dragOn(t.view.get(), handleAt(end), QPoint(589, 0), 10); // 0.5 + 29.45
    EXPECT_EQ(t.m().settings().trimEnd, 29.95);
    // Back to the end: no end trim, the playhead at the point.
    dragOn(t.view.get(), handleAt(end), QPoint(40, 0), 4);
    EXPECT_FALSE(t.m().settings().trimEnd);
    EXPECT_NEAR(t.m().clock().time(), 30, 1e-9);
    EXPECT_FALSE(t.view->trimDrag().origin);

    // A press that moves under a point changes nothing and stores no origin.
    const EditSettings before = t.m().settings();
    QTest::mousePress(start, Qt::LeftButton, {}, QPoint(5, 29));
    QTest::mouseMove(start, QPoint(5, 29));
    EXPECT_FALSE(t.view->trimDrag().origin);
    QTest::mouseRelease(start, Qt::LeftButton, {}, QPoint(5, 29));
    EXPECT_EQ(t.m().settings(), before);
}

TEST(EditorTimelineTrim, AKeptPartShorterThanTheGapNeverGetsANegativeStart)
{
    Timeline t;
    t.set([](EditSettings& s) { s.trimEnd = 0.3; });
    dragOn(t.view.get(), rectIn(t.view.get(), t.view->trimHandle(true)).center(), QPoint(60, 0), 6);
    EXPECT_DOUBLE_EQ(t.m().settings().trimStart, 0);
}

TEST(EditorTimelineFilmstrip, ClicksSelectACutOrClearTheSelection)
{
    Timeline t;
    t.set([](EditSettings& s) { s.cuts = {CutRange {QUuid::createUuid(), 5, 9}}; });
    const QUuid cut = t.m().settings().cuts.front().id;
    EXPECT_EQ(under(t.view.get(), t.strip(7)), t.view->filmstrip());
    clickOn(t.view.get(), t.strip(7));
    EXPECT_EQ(t.m().selectedCut(), cut);
    EXPECT_TRUE(t.view->putBackButton()->isVisible());
    EXPECT_NEAR(t.m().clock().time(), 7, 0.06);

    t.m().selectRange(Span {12, 14});
    clickOn(t.view.get(), t.strip(20));
    EXPECT_FALSE(t.m().selectedRange());
    EXPECT_FALSE(t.m().selectedCut());
    EXPECT_NEAR(t.m().clock().time(), 20, 0.06);

    // Put back, from its button.
    clickOn(t.view.get(), t.strip(7));
    clickOn(t.view.get(), rectIn(t.view.get(), t.view->putBackButton()).center());
    EXPECT_TRUE(t.m().settings().cuts.empty());
}

TEST(EditorTimelineFilmstrip, FourPointsSidewaysOrLessIsAClickHoweverFarItMovesUp)
{
    Timeline t;
    t.set([](EditSettings& s) { s.cuts = {CutRange {QUuid::createUuid(), 5, 9}}; });
    // 4 points right and 25 down, Shift held: a click on the cut, no range.
    dragOn(t.view.get(), t.strip(6, 20), QPoint(4, 25), 5, Qt::ShiftModifier);
    EXPECT_FALSE(t.m().selectedRange());
    EXPECT_EQ(t.m().selectedCut(), t.m().settings().cuts.front().id);
    // Without Shift a drag only scrubs.
    dragOn(t.view.get(), t.strip(12), QPoint(60, 0), 6);
    EXPECT_FALSE(t.m().selectedRange());
    EXPECT_NEAR(t.m().clock().time(), 15, 0.06);
}

TEST(EditorTimelineFilmstrip, AShiftDragChoosesARangeUpToTheEnds)
{
    Timeline t;
    struct Case {
        double from;
        int dx;
        Span range;
        double playhead;
    };
    for (const Case c : {Case {10, 100, {10, 15}, 15}, Case {20, 400, {20, 30}, 30}, Case {6, -400, {0, 6}, 0}}) {
        dragOn(t.view.get(), t.strip(c.from), QPoint(c.dx, 0), 8, Qt::ShiftModifier);
        ASSERT_TRUE(t.m().selectedRange()) << c.from;
        EXPECT_NEAR(t.m().selectedRange()->start, c.range.start, 1e-9) << c.from;
        EXPECT_NEAR(t.m().selectedRange()->end, c.range.end, 1e-9) << c.from;
        EXPECT_NEAR(t.m().clock().time(), c.playhead, 0.06) << c.from;
    }
    // Its button removes it.
    t.m().selectRange(Span {10, 12});
    EXPECT_EQ(t.view->removeButton()->text(), "Remove 2.0s");
    EXPECT_EQ(t.view->removeButton()->toolTip(), "Remove this part (Delete). What's on either side joins up.");
    clickOn(t.view.get(), rectIn(t.view.get(), t.view->removeButton()).center());
    ASSERT_EQ(t.m().settings().cuts.size(), 1u);
    EXPECT_DOUBLE_EQ(t.m().settings().cuts.front().start, 10);
}

TEST(EditorTimelinePlayhead, APressScrubsToTheTimeADragIsClamped)
{
    Timeline t;
    t.m().seek(10);
    PlayheadLine* head = t.view->playhead();
    EXPECT_NEAR(head->lineX(), 14 + 200, 1e-9);
    const QPoint knob = rectIn(t.view.get(), head->grip()).center();
    EXPECT_EQ(under(t.view.get(), knob), head->grip());
    // The line under the knob takes no clicks.
    EXPECT_NE(under(t.view.get(), knob + QPoint(0, 60)), head);

    int scrubs = 0;
    QObject::connect(&t.m().clock(), &PlaybackClock::timeChanged, [&] { ++scrubs; });
    QTest::mousePress(head->grip(), Qt::LeftButton, {}, head->grip()->rect().center());
    EXPECT_GE(scrubs, 1);
    EXPECT_NEAR(t.m().clock().time(), 10, 1e-9);
    ASSERT_TRUE(head->drag().origin);
    QTest::mouseRelease(head->grip(), Qt::LeftButton, {}, head->grip()->rect().center());
    EXPECT_FALSE(head->drag().origin);

    dragOn(t.view.get(), knob, QPoint(-500, 0), 5);
    EXPECT_NEAR(t.m().clock().time(), 0, 1e-9);
    dragOn(t.view.get(), rectIn(t.view.get(), head->grip()).center(), QPoint(900, 0), 5);
    EXPECT_NEAR(t.m().clock().time(), 30, 0.06);
}

TEST(EditorTimelineRuler, LabelsAndSeeks)
{
    struct Case {
        double duration;
        std::size_t count;
        const char* last;
    };
    for (const Case c : {Case {300, 21, "5:00"}, Case {300.5, 11, "5:00"}, Case {10, 11, "0:10"},
                         Case {10.5, 6, "0:10"}, Case {0, 1, "0:00"}, Case {45, 10, "0:45"}}) {
        const auto labels = TimelineRuler::labels(c.duration);
        ASSERT_EQ(labels.size(), c.count) << c.duration;
        EXPECT_EQ(labels.front().second, "0:00");
        EXPECT_EQ(labels.back().second, c.last) << c.duration;
    }
    Timeline t;
    const QPoint ruler = rectIn(t.view.get(), t.view->ruler()).topLeft() + QPoint(0, 7);
    dragOn(t.view.get(), ruler + QPoint(100, 0), QPoint(-300, 0), 4);
    EXPECT_NEAR(t.m().clock().time(), 0, 1e-9);
    clickOn(t.view.get(), ruler + QPoint(300, 0));
    EXPECT_NEAR(t.m().clock().time(), 15, 0.06);
}

TEST(EditorTimelineRepaint, APlayheadTickRepaintsOnlyThePlayheadAndTheTimecode)
{
    SolidTake take("Take 1", 10, QStringLiteral("0x2F6FD0"), 5);
    Window w(take.recording());
    w.set([](EditSettings& s) { s.zooms = {zoomAt(6, 9)}; });
    w.m().seek(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.m().thumbnails().size() == 24; }, 30000));
    QTest::qWait(200);
    // Every paint of every widget of the window, with where it painted.
    struct Counter : QObject {
        std::map<QWidget*, QRegion> painted;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                painted[static_cast<QWidget*>(o)] += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } counter;
    const auto widgets = w.view->findChildren<QWidget*>();
    for (QWidget* child : widgets)
        child->installEventFilter(&counter);
    w.view->installEventFilter(&counter);
    // The preview does not redraw meanwhile: no new picture arrives while paused.
    w.view->previewCard()->playerView()->setUpdatesEnabled(false);
    QTest::qWait(100);
    counter.painted.clear();

    PlayheadLine* head = w.view->timeline()->playhead();
    const QRect before = rectIn(w.view.get(), head).united(rectIn(w.view.get(), head->grip()));
    w.m().clock().setTime(3);
    QTest::qWait(100);
    const QRect after = rectIn(w.view.get(), head).united(rectIn(w.view.get(), head->grip()));
    const QRect strip = before.united(after).adjusted(-1, -1, 1, 1);

    TimecodeLabel* label = w.view->controlRow()->timecode();
    EXPECT_TRUE(counter.painted.count(head)) << "the playhead";
    EXPECT_TRUE(counter.painted.count(label)) << "the timecode";
    for (const auto& [widget, region] : counter.painted) {
        if (widget == head || widget == label || widget == head->grip())
            continue;
        // Beneath the playhead only, where its old and new places show through.
        const QRect area = region.boundingRect().translated(widget->mapTo(w.view.get(), QPoint(0, 0)));
        EXPECT_TRUE(strip.contains(area)) << widget->metaObject()->className() << " "
                                          << widget->objectName().toStdString() << " painted " << area.x() << ","
                                          << area.y() << " " << area.width() << "x" << area.height() << " strip "
                                          << strip.x() << "," << strip.y() << " " << strip.width() << "x"
                                          << strip.height();
    }
    EXPECT_FALSE(counter.painted.count(static_cast<QWidget*>(w.view->previewCard())));
    EXPECT_FALSE(counter.painted.count(w.view->topBar()));
    EXPECT_FALSE(counter.painted.count(w.view->timeline()->lane("zooms")->bars().front())); // at 6–9 s
}

TEST(EditorTimelineThumbnails, TwentyFourPicturesNearTheirTimesPublishedInEights)
{
    TakeFolder take;
    writeIndexMovie(take.file("screen.mov"), evenTimes(48 * 30, 30));
    const std::vector<int64_t> times = EditorModel::thumbnailTimes(48);
    ASSERT_EQ(times.size(), 24u);
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_EQ(times[i], static_cast<int64_t>(600 * (2 * i + 1))) << i; // 1, 3, … 47 s

    DialogAnswers answers;
    EditorModel model(take.recording());
    std::vector<qsizetype> published;
    QObject::connect(&model, &EditorModel::thumbnailsChanged, [&] { published.push_back(model.thumbnails().size()); });
    ASSERT_TRUE(waitLoaded(model));
    ASSERT_TRUE(QTest::qWaitFor([&] { return published.size() == 4; }, 60000));
    EXPECT_EQ(published, (std::vector<qsizetype> {8, 16, 24, 24}));
    for (int i = 0; i < 24; ++i) {
        const QImage& image = model.thumbnails()[i];
        ASSERT_LE(image.width(), 240);
        ASSERT_LE(image.height(), 150);
        // The index the picture spells, read from the middle row of its blocks.
        int index = 0;
        for (int b = 0; b < kIndexBits; ++b) {
            const int x = (b * kBlock + kBlock / 2) * image.width() / (kIndexBits * kBlock);
            index = index * 2 + (qGreen(image.pixel(x, image.height() / 2)) >= 128 ? 1 : 0);
        }
        const double seconds = index / 30.0;
        EXPECT_LE(std::abs(seconds - (2 * i + 1)), 0.5 + 1e-9) << i;
    }
    model.teardown();
}

TEST(EditorTimelineThumbnails, AClosedEditorReceivesNone)
{
    TakeFolder take;
    writeIndexMovie(take.file("screen.mov"), evenTimes(20 * 30, 30));
    DialogAnswers answers;
    EditorModel model(take.recording());
    QObject::connect(&model, &EditorModel::isLoadedChanged, [&] { model.teardown(); });
    ASSERT_TRUE(waitLoaded(model));
    QTest::qWait(1500);
    EXPECT_TRUE(model.thumbnails().isEmpty());
}

TEST(EditorTimelinePictures, LanesAndFilmstrip)
{
    SolidTake take("Take 1", 30, QStringLiteral("0x2F6FD0"), 5);
    Window w(take.recording());
    ZoomSegment a = zoomAt(2, 9), b = zoomAt(6, 13);
    b.scale = 1.6;
    TextOverlay t1, t2;
    t1.start = 1;
    t1.end = 7;
    t1.text = "Welcome";
    t2.start = 5;
    t2.end = 12;
    t2.text = "Click Settings";
    BlurRegion blur;
    blur.start = 15;
    blur.end = 22;
    w.set([&](EditSettings& s) {
        s.zooms = {a, b};
        s.texts = {t1, t2};
        s.blurs = {blur};
    });
    w.m().selectZoom(a.id);
    w.m().seek(8);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.view->timeline()->height(), 248);
    EXPECT_EQ(w.view->timeline()->contentHeight(), 248);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.m().thumbnails().size() == 24; }, 30000));
    QCoreApplication::processEvents();
    saveShot(w.view->timeline()->grab().toImage(), "timeline-lanes.png");

    const CutRange first {QUuid::createUuid(), 5, 9}, second {QUuid::createUuid(), 15, 20};
    w.set([&](EditSettings& s) {
        s.zooms.clear();
        s.texts.clear();
        s.blurs.clear();
        s.cuts = {first, second};
    });
    w.m().selectCut(second.id);
    w.m().seek(12);
    QCoreApplication::processEvents();
    saveShot(w.view->timeline()->grab().toImage(), "filmstrip-cuts.png");
    // The cut's shade over the blue pictures, the kept pictures blue.
    const QImage shot = w.view->timeline()->grab().toImage();
    const QColor kept = shot.pixelColor(14 + static_cast<int>(12 * w.view->timeline()->pps()), 12 + 29);
    const QColor removed = shot.pixelColor(14 + static_cast<int>(7 * w.view->timeline()->pps()), 12 + 10);
    EXPECT_GT(kept.blueF(), 0.6);
    EXPECT_LT(removed.blueF(), 0.4);
}
