// The editing operations on loaded takes: trims, cuts and putting back, the
// cut key, the one selection and deleting it, the lanes' rows, and the edits
// on the preview picture (zooms, focus clicks, blur boxes, texts, the
// background picture).

#include "editor_test_support.h"

#include "model/focus_path.h"
#include "model/frame_layout.h"

#include <QSignalSpy>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

// A screen card filling the frame, nothing drawn over it.
EditSettings plain()
{
    EditSettings s;
    s.padding = 0;
    s.cornerRadius = 0;
    s.shadow = 0;
    s.cursor.style = CursorStyle::hidden;
    return s;
}

struct EditTake {
    TakeFolder take;
    std::unique_ptr<EditorModel> model;

    // `seconds` of a small index movie (5 pictures a second), or of a 16:9
    // pattern (the card then fills a 16:9 frame exactly).
    explicit EditTake(double seconds, const EditSettings& settings = plain(), const RecordingMeta& meta = {},
                      bool widescreen = false, bool camera = false)
    {
        if (widescreen)
            writePatternScreen(take, 320, 180, seconds);
        else
            writeIndexMovie(take.file("screen.mov"), evenTimes(static_cast<int>(std::lround(seconds * 5)), 5));
        if (camera)
            ffmpeg({"-f", "lavfi", "-i", QString("testsrc2=s=160x90:r=10:d=%1").arg(seconds), "-c:v", "libx264",
                    "-pix_fmt", "yuv420p", q(take.file("capture.mov"))});
        writeEditSettings(take.folder(), settings);
        meta.write(take.folder());
        model = std::make_unique<EditorModel>(take.recording());
        EXPECT_TRUE(waitLoaded(*model));
        EXPECT_FALSE(model->errorMessage()) << model->errorMessage()->toStdString();
        model->player().setMuted(true);
    }
    ~EditTake() { model->teardown(); }
    EditorModel& m() { return *model; }
    // Sets the document (one assignment) and moves the playhead.
    void at(double t, const std::optional<EditSettings>& settings = std::nullopt)
    {
        if (settings)
            m().setSettings(*settings);
        m().seek(t);
    }
};

std::vector<Span> spansOf(const std::vector<CutRange>& cuts)
{
    std::vector<Span> out;
    for (const auto& c : cuts)
        out.push_back(Span {c.start, c.end});
    return out;
}

CutRange cut(double start, double end) { return CutRange {QUuid::createUuid(), start, end}; }

template <typename Item>
Item spanning(double start, double end, QUuid id = QUuid::createUuid())
{
    Item item;
    item.id = id;
    item.start = start;
    item.end = end;
    return item;
}

// Which of the nine selections are set, in the model's order.
std::string selections(const EditorModel& m)
{
    std::string out;
    out += m.selectedRange() ? "R" : "-";
    out += m.selectedCut() ? "C" : "-";
    out += m.selectedZoom() ? "Z" : "-";
    out += m.selectedText() ? "T" : "-";
    out += m.selectedCaption() ? "c" : "-";
    out += m.selectedMoment() ? "M" : "-";
    out += m.selectedSection() ? "S" : "-";
    out += m.selectedMusic() ? "m" : "-";
    out += m.selectedBlur() ? "B" : "-";
    return out;
}

} // namespace

TEST(EditorTrims, TheRulesAtTheirEdges)
{
    EditTake t(10, plain(), {}, true);
    const double d = t.m().duration();
    ASSERT_NEAR(d, 10, 1e-9);
    struct Case {
        const char* name;
        double trimStart;
        std::optional<double> trimEnd;
        double playhead;
        bool end; // endHere, else startHere
        double wantStart;
        std::optional<double> wantEnd;
    };
    const Case cases[] = {
        {"start 0.3 before the end of the take", 0, {}, d - 0.3, false, 0, {}},
        {"start 0.31 before it", 0, {}, d - 0.31, false, d - 0.31, {}},
        {"start 0.3 before the end trim", 0, 5.0, 4.7, false, 0, 5.0},
        {"start 0.4 before the end trim", 0, 5.0, 4.6, false, 4.6, 5.0},
        {"end 0.3 after the start trim", 2, {}, 2.3, true, 2, {}},
        {"end 0.31 after it", 2, {}, 2.31, true, 2, 2.31},
        {"end in the last 0.02 s", 0, 6.0, d - 0.015, true, 0, {}},
        {"end 0.03 before the end", 0, {}, d - 0.03, true, 0, d - 0.03},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditSettings s = plain();
        s.trimStart = c.trimStart;
        s.trimEnd = c.trimEnd;
        t.at(c.playhead, s);
        ASSERT_DOUBLE_EQ(t.m().clock().time(), c.playhead);
        c.end ? t.m().endHere() : t.m().startHere();
        EXPECT_DOUBLE_EQ(t.m().settings().trimStart, c.wantStart);
        EXPECT_EQ(t.m().settings().trimEnd.has_value(), c.wantEnd.has_value());
        if (c.wantEnd && t.m().settings().trimEnd) {
            EXPECT_DOUBLE_EQ(*t.m().settings().trimEnd, *c.wantEnd);
        }
        EXPECT_EQ(t.m().isTrimmed(), c.wantStart > 0 || c.wantEnd.has_value());
    }
    // Reset: two assignments, the start first.
    EditSettings s = plain();
    s.trimStart = 1;
    s.trimEnd = 8.0;
    t.m().setSettings(s);
    std::vector<std::pair<double, bool>> seen;
    QObject::connect(&t.m(), &EditorModel::settingsAssigned, [&] {
        seen.emplace_back(t.m().settings().trimStart, t.m().settings().trimEnd.has_value());
    });
    t.m().resetTrim();
    EXPECT_EQ(seen, (std::vector<std::pair<double, bool>> {{0, true}, {0, false}}));
    EXPECT_FALSE(t.m().isTrimmed());
}

TEST(EditorCuts, RemoveLeavesNoOverlapAndSeeksToTheStart)
{
    EditTake t(12);
    struct Case {
        const char* name;
        std::vector<CutRange> before;
        Span removed;
        std::vector<Span> after; // in list order
        bool seeks;
    };
    const Case cases[] = {
        {"0.05 s is too short", {}, {3, 3.05}, {}, false},
        {"0.06 s is cut", {}, {3, 3.06}, {{3, 3.06}}, true},
        {"over two cuts", {cut(1, 3), cut(5, 8)}, {2, 6}, {{1, 2}, {6, 8}, {2, 6}}, true},
        {"a piece of 0.01 s is not kept", {cut(1.99, 3)}, {2, 6}, {{2, 6}}, true},
        {"everything that remains", {cut(0, 4)}, {3, 12}, {{0, 4}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditSettings s = plain();
        s.cuts = c.before;
        t.at(10.5, s);
        t.m().selectRange(c.removed);
        const double playhead = t.m().clock().time();
        t.m().remove(c.removed);
        EXPECT_EQ(spansOf(t.m().settings().cuts), c.after);
        if (c.seeks) {
            EXPECT_DOUBLE_EQ(t.m().clock().time(), c.removed.start);
            EXPECT_FALSE(t.m().selectedRange());
            // The pieces of old cuts are new cuts.
            for (const auto& piece : t.m().settings().cuts)
                for (const auto& old : c.before)
                    EXPECT_NE(piece.id, old.id);
        } else {
            EXPECT_DOUBLE_EQ(t.m().clock().time(), playhead);
            EXPECT_EQ(t.m().selectedRange(), c.removed) << "a refused removal keeps the range selected";
        }
    }
}

TEST(EditorCuts, PuttingBackShrinksSplitsOrLeavesCuts)
{
    EditTake t(12);
    const CutRange wide = cut(2, 8);
    struct Case {
        const char* name;
        Span back;
        std::vector<Span> after;
        bool sameId;
    };
    const Case cases[] = {
        {"a hole in the middle", {4, 5}, {{2, 4}, {5, 8}}, false},
        {"the end, a little short of it", {7.99, 9}, {{2, 7.99}}, false},
        {"touching the end", {8, 9}, {{2, 8}}, true},
        {"the cut's own span", {2, 8}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditSettings s = plain();
        s.cuts = {cut(0.5, 1), wide, cut(9, 10)};
        t.m().setSettings(s);
        const auto selection = selections(t.m());
        t.m().putBack(c.back);
        std::vector<Span> want {{0.5, 1}};
        want.insert(want.end(), c.after.begin(), c.after.end()); // where the old one stood
        want.push_back({9, 10});
        EXPECT_EQ(spansOf(t.m().settings().cuts), want);
        const auto& cuts = t.m().settings().cuts;
        for (size_t i = 1; i + 1 < cuts.size(); ++i)
            EXPECT_EQ(cuts[i].id == wide.id, c.sameId);
        EXPECT_EQ(cuts.front().id, s.cuts.front().id);
        EXPECT_EQ(selections(t.m()), selection) << "no selection changes";
    }
    // The cut under a time, both ends included.
    EditSettings s = plain();
    s.cuts = {wide};
    t.m().setSettings(s);
    for (const double at : {2.0, 5.0, 8.0})
        EXPECT_EQ(t.m().cutAt(at), wide) << at;
    EXPECT_FALSE(t.m().cutAt(8.001));
}

TEST(EditorCuts, TheCutKeyMarksThenSelects)
{
    EditTake t(10);
    struct Case {
        double first, second;
        std::optional<Span> selected;
    };
    const Case cases[] = {{4.0, 4.08, std::nullopt}, {4.0, 2.5, Span {2.5, 4.0}}, {1.0, 3.0, Span {1.0, 3.0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        t.m().selectZoom(QUuid::createUuid());
        t.m().setExpanded({});
        t.at(c.first);
        t.m().cutHere();
        EXPECT_EQ(t.m().cutMark(), c.first);
        EXPECT_EQ(selections(t.m()), "---------") << "the first press clears every selection";
        EXPECT_TRUE(t.m().expanded().contains("cuts"));
        t.at(c.second);
        t.m().cutHere();
        EXPECT_FALSE(t.m().cutMark());
        EXPECT_EQ(t.m().selectedRange(), c.selected);
        EXPECT_TRUE(t.m().settings().cuts.empty()) << "only selected";
    }
    // Delete then cuts the selected stretch out.
    t.m().deleteSelection();
    EXPECT_EQ(spansOf(t.m().settings().cuts), (std::vector<Span> {{1.0, 3.0}}));
    EXPECT_FALSE(t.m().selectedRange());
}

TEST(EditorSelection, OneAtATimeAndDeleteRemovesIt)
{
    EditTake t(10);
    EditSettings s = plain();
    s.zooms = {spanning<ZoomSegment>(1, 2), spanning<ZoomSegment>(3, 4)};
    s.texts = {TextOverlay {}};
    s.blurs = {BlurRegion {QUuid::createUuid(), 1, 5, 0.1, 0.1, 0.2, 0.2}};
    s.cuts = {cut(6, 7)};
    t.m().setSettings(s);
    t.m().setExpanded({});
    const QUuid zoom = s.zooms[1].id, text = s.texts[0].id, blur = s.blurs[0].id, cutId = s.cuts[0].id;
    struct Step {
        std::function<void()> select;
        std::string set;
        QSet<QString> expanded; // after this and the steps before
    };
    const Step steps[] = {
        {[&] { t.m().selectZoom(zoom); }, "--Z------", {"zoom"}},
        {[&] { t.m().selectRange(Span {1, 2}); }, "R--------", {"zoom", "cuts"}},
        {[&] { t.m().selectText(text); }, "---T-----", {"zoom", "cuts", "text"}},
        {[&] { t.m().selectCut(cutId); }, "-C-------", {"zoom", "cuts", "text"}},
        {[&] { t.m().selectBlur(blur); }, "--------B", {"zoom", "cuts", "text", "blur"}},
    };
    for (const auto& step : steps) {
        t.m().setCutMark(4.0);
        step.select();
        EXPECT_EQ(selections(t.m()), step.set);
        EXPECT_EQ(t.m().expanded(), step.expanded);
        EXPECT_EQ(t.m().cutMark(), 4.0) << "no selection touches the mark";
    }
    // A selected cut: Delete leaves it; putting its span back removes it.
    t.m().selectCut(cutId);
    t.m().deleteSelection();
    EXPECT_EQ(t.m().settings().cuts.size(), 1u);
    t.m().putBack(Span {6, 7});
    EXPECT_TRUE(t.m().settings().cuts.empty());
    // Zoom, text and blur: removed, the rest in order, the selection cleared.
    t.m().selectZoom(s.zooms[0].id);
    t.m().deleteSelection();
    EXPECT_EQ(t.m().settings().zooms, std::vector<ZoomSegment> {s.zooms[1]});
    t.m().selectText(text);
    t.m().deleteSelection();
    EXPECT_TRUE(t.m().settings().texts.empty());
    t.m().selectBlur(blur);
    t.m().deleteSelection();
    EXPECT_TRUE(t.m().settings().blurs.empty());
    EXPECT_EQ(selections(t.m()), "---------");
    // The music block stands for the whole music.
    MusicSettings music;
    music.file = "music-0A1B2C3D.m4a";
    t.m().setSettings([&] {
        EditSettings with = t.m().settings();
        with.music = music;
        return with;
    }());
    const EditSettings withMusic = t.m().settings();
    t.m().selectMusic();
    EXPECT_EQ(selections(t.m()), "-------m-");
    t.m().deleteSelection();
    EXPECT_FALSE(t.m().settings().music);
    EXPECT_EQ(selections(t.m()), "---------");
    EditSettings without = withMusic;
    without.music.reset();
    EXPECT_EQ(t.m().settings(), without) << "nothing else removed";
    // A range that would remove the whole take stays selected.
    t.m().selectRange(Span {0, 100});
    t.m().deleteSelection();
    EXPECT_TRUE(t.m().settings().cuts.empty());
    EXPECT_EQ(selections(t.m()), "R--------");
    EXPECT_EQ(t.m().selectedRange(), (Span {0, 100}));
}

TEST(EditorLanes, RowsPackIntervalsLowestFirst)
{
    using Intervals = std::vector<std::pair<double, double>>;
    const std::pair<Intervals, std::vector<int>> cases[] = {
        {{{0, 3}, {1, 2}, {2.5, 4}, {3, 5}}, {0, 1, 1, 0}},
        {{{0, 3}, {2.9995, 4}}, {0, 0}},
        {{{0, 3}, {2.998, 4}}, {0, 1}},
        {{{1, 2}, {1, 3}}, {0, 1}}, // equal starts keep list order
        {{{5, 6}, {0, 1}, {0.5, 5.5}}, {0, 0, 1}},
        {{}, {}},
    };
    for (const auto& [intervals, rows] : cases)
        EXPECT_EQ(EditorModel::rows(intervals), rows);
}

TEST(EditorLanes, ExtraRowsCountExtraZoomAndTextRowsAndTheWholeBlurLane)
{
    EditTake t(10);
    EditSettings s = plain();
    EXPECT_EQ(t.m().extraTimelineRows(), 0);
    s.zooms = {spanning<ZoomSegment>(1, 4), spanning<ZoomSegment>(2, 5)};
    t.m().setSettings(s);
    EXPECT_EQ(t.m().zoomRows(), (std::vector<int> {0, 1}));
    EXPECT_EQ(t.m().extraTimelineRows(), 1) << "two overlapping zooms";
    s.texts = {spanning<TextOverlay>(0, 2), spanning<TextOverlay>(2, 3)};
    t.m().setSettings(s);
    EXPECT_EQ(t.m().extraTimelineRows(), 1) << "texts in one row";
    s.blurs = {BlurRegion {QUuid::createUuid(), 0, 2}};
    t.m().setSettings(s);
    EXPECT_EQ(t.m().extraTimelineRows(), 2) << "the blur lane, shown while it has boxes";
    s.blurs.push_back(BlurRegion {QUuid::createUuid(), 1, 3});
    t.m().setSettings(s);
    EXPECT_EQ(t.m().blurRows(), (std::vector<int> {0, 1}));
    EXPECT_EQ(t.m().extraTimelineRows(), 3);
    // The music lane has one row, shown while there is music.
    MusicSettings music;
    music.file = "music-0A1B2C3D.m4a";
    music.end = 40; // past the take: the lane still has its one row
    s.music = music;
    t.m().setSettings(s);
    EXPECT_EQ(t.m().extraTimelineRows(), 4);
    s.music.reset();
    t.m().setSettings(s);
    EXPECT_EQ(t.m().extraTimelineRows(), 3);
}

TEST(EditorPicture, AddZoomAtThePlayhead)
{
    RecordingMeta meta;
    meta.clicks = {ClickEvent {9, 0.1, 0.1}, ClickEvent {11, 0.3, 0.4}, ClickEvent {30.5, 0.2, 0.7},
                   ClickEvent {50, 0.9, 0.9}};
    EditTake t(60, plain(), meta, true);
    EditTake shortTake(0.6, plain(), {}, true);
    struct Case {
        const char* name;
        EditTake& take;
        double playhead;
        Span span;
        double x, y;
    };
    const Case cases[] = {
        {"two clicks 1 s away: the first", t, 10, {10, 13}, 0.1, 0.1},
        {"a click 1.5 s later", t, 29, {29, 32}, 0.2, 0.7},
        {"the nearest 2.99 s away", t, 47.01, {47.01, 50.01}, 0.9, 0.9},
        {"the nearest 3.5 s away", t, 46.5, {46.5, 49.5}, 0.5, 0.5},
        {"near the end", t, 59.8, {59, 60}, 0.5, 0.5},
        {"a take of 0.6 s", shortTake, 0.3, {0, 0.6}, 0.5, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.take.at(c.playhead, plain());
        c.take.m().addZoom();
        const auto& zooms = c.take.m().settings().zooms;
        ASSERT_EQ(zooms.size(), 1u);
        const ZoomSegment& z = zooms[0];
        EXPECT_NEAR(z.start, c.span.start, 1e-9);
        EXPECT_NEAR(z.end, c.span.end, 1e-9);
        EXPECT_DOUBLE_EQ(z.scale, 1.6);
        EXPECT_DOUBLE_EQ(z.centerX, c.x);
        EXPECT_DOUBLE_EQ(z.centerY, c.y);
        EXPECT_TRUE(z.followCursor);
        EXPECT_EQ(c.take.m().selectedZoom(), z.id);
        EXPECT_TRUE(c.take.m().expanded().contains("zoom"));
    }
    // Kept in order of start, the new one before older ones.
    EditSettings s = plain();
    s.zooms = {spanning<ZoomSegment>(20, 23), spanning<ZoomSegment>(30, 33)};
    t.at(25, s);
    t.m().addZoom();
    t.at(5);
    t.m().addZoom();
    std::vector<double> starts;
    for (const auto& z : t.m().settings().zooms)
        starts.push_back(z.start);
    EXPECT_EQ(starts, (std::vector<double> {5, 20, 25, 30}));
}

TEST(EditorPicture, ZoomsFromTheRecordedClicksReplaceEveryZoom)
{
    RecordingMeta meta;
    meta.clicks = {ClickEvent {5, 0.2, 0.5}, ClickEvent {6.5, 0.8, 0.5}};
    EditTake clicked(10, plain(), meta);
    EditTake quiet(10);
    for (EditTake* t : {&clicked, &quiet}) {
        EditSettings s = plain();
        s.zooms = {spanning<ZoomSegment>(1, 2)};
        t->at(0, s);
        t->m().setExpanded({});
        t->m().selectZoom(s.zooms[0].id);
        t->m().autoZoomFromClicks();
    }
    // Two clicks 1.5 s apart: a zoom on each, the second from the first's end.
    const auto& zooms = clicked.m().settings().zooms;
    ASSERT_EQ(zooms.size(), 2u);
    const double expected[2][3] = {{4.4, 6.6, 0.2}, {6.6, 8.1, 0.8}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(zooms[i].start, expected[i][0], 1e-9);
        EXPECT_NEAR(zooms[i].end, expected[i][1], 1e-9);
        EXPECT_NEAR(zooms[i].centerX, expected[i][2], 1e-9);
    }
    EXPECT_EQ(clicked.m().selectedZoom(), zooms[0].id);
    EXPECT_EQ(clicked.m().expanded(), QSet<QString> {"zoom"});
    // Nothing clicked: every zoom goes, and no selection names one that is gone.
    EXPECT_TRUE(quiet.m().settings().zooms.empty());
    EXPECT_EQ(quiet.m().selectedZoom(), std::nullopt);
}

TEST(EditorPicture, ThePreviewFollowsTheExportsFocusPathsWithinOneBound)
{
    // A day of pointer record and zooms over all of it: their paths together
    // are over the bound, so each keeps every n-th sample.
    RecordingMeta meta;
    for (int s = 0; s <= 24 * 3600; ++s)
        meta.cursor.push_back({double(s), 0.5 + 0.3 * std::sin(s / 500.0), 0.5});
    EditTake t(4, plain(), meta);
    const PointerDataPtr pointer = EditorModelTestAccess::pointer(t.m());
    ASSERT_TRUE(pointer);
    auto expectExportsPaths = [&](const char* what) {
        SCOPED_TRACE(what);
        std::vector<ZoomSegment> sorted = t.m().settings().zooms;
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
        const auto exported = withFocusPaths(sorted, pointer.get(), t.m().settings().zoomRamp);
        const auto previewed = EditorModelTestAccess::resolvedZooms(t.m());
        std::size_t total = 0;
        for (const ZoomSegment& z : previewed)
            total += z.path ? z.path->size() : 0;
        EXPECT_LE(total, focus_path::maxTotalSamples + previewed.size());
        EXPECT_TRUE(previewed == exported); // (paths too long to print)
    };
    EditSettings s = plain();
    s.zooms = {spanning<ZoomSegment>(0, 24 * 3600), spanning<ZoomSegment>(0, 24 * 3600),
               spanning<ZoomSegment>(0, 24 * 3600)};
    t.at(0, s);
    ASSERT_GT(focusPathLength(s.zooms[0], pointer.get(), s.zoomRamp) * 3, focus_path::maxTotalSamples);
    expectExportsPaths("over the bound");
    s.zooms[1].end = 3600; // one zoom edited: the others keep their counts, the stride changes
    t.at(0, s);
    expectExportsPaths("one zoom shorter");
    s.zooms.pop_back();
    t.at(0, s);
    expectExportsPaths("within the bound");
    EXPECT_TRUE(EditorModelTestAccess::resolvedZooms(t.m())[0] == withFocusPath(s.zooms[0], pointer, s.zoomRamp));
}

TEST(EditorPicture, AFocusClickMapsThroughThePicture)
{
    EditTake t(6, plain(), {}, true);
    ASSERT_EQ(t.m().screenSize(), QSizeF(320, 180));
    EditSettings s = plain();
    const QUuid id = QUuid::createUuid();
    s.zooms = {spanning<ZoomSegment>(0, 2, id)};
    t.at(5, s); // after the zoom: the whole screen is on show
    t.m().selectZoom(id);
    ASSERT_TRUE(t.m().pickingFocus());
    struct Case {
        const char* name;
        QPointF click;
        QSizeF view;
        std::optional<std::pair<double, double>> centre;
    };
    const Case cases[] = {
        // (480, 270) in 960 × 540 is the frame's point (960, 540).
        {"the middle", {480, 270}, {960, 540}, std::pair {0.5, 0.5}},
        {"a quarter in", {240, 135}, {960, 540}, std::pair {0.25, 0.25}},
        {"in a wider view", {960, 405}, {1440, 540}, std::pair {0.75, 0.75}},
        {"in the letterbox", {60, 270}, {1440, 540}, std::nullopt},
        {"on the far edge", {960, 270}, {960, 540}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.zooms[0].followCursor = true;
        s.zooms[0].centerX = s.zooms[0].centerY = 0.5;
        t.m().setSettings(s);
        t.m().pickFocus(c.click, c.view);
        const ZoomSegment& z = t.m().settings().zooms[0];
        if (c.centre) {
            EXPECT_NEAR(z.centerX, c.centre->first, 1e-9);
            EXPECT_NEAR(z.centerY, c.centre->second, 1e-9);
            EXPECT_FALSE(z.followCursor);
        } else {
            EXPECT_EQ(z, s.zooms[0]);
        }
    }
    // The card inset by padding: its margin is no picture either.
    s.padding = 0.1;
    t.m().setSettings(s);
    t.m().pickFocus(QPointF(10, 10), QSizeF(960, 540));
    EXPECT_TRUE(t.m().settings().zooms[0].followCursor);
}

TEST(EditorPicture, AFocusClickOnACameraOnlyFrameDoesNothing)
{
    EditSettings s = plain();
    s.camera.layout = CameraLayout::cameraOnly;
    const QUuid id = QUuid::createUuid();
    s.zooms = {spanning<ZoomSegment>(0, 2, id)};
    EditTake t(3, s, {}, true, true);
    ASSERT_TRUE(t.m().hasCamera());
    t.m().selectZoom(id);
    t.m().pickFocus(QPointF(480, 270), QSizeF(960, 540));
    EXPECT_EQ(t.m().settings().zooms, s.zooms);
}

TEST(EditorPicture, BlurBoxesAreAddedDrawnAndMoved)
{
    EditTake t(20, plain(), {}, true);
    EditSettings s = plain();
    BlurRegion last {QUuid::createUuid(), 0, 20, 0.1, 0.1, 0.3, 0.2, BlurStyle::pixelate, 0.9};
    s.blurs = {last};
    t.at(19.8, s);
    t.m().addBlur();
    ASSERT_EQ(t.m().settings().blurs.size(), 2u);
    BlurRegion box = t.m().settings().blurs[1];
    EXPECT_EQ(box.style, BlurStyle::pixelate);
    EXPECT_DOUBLE_EQ(box.strength, 0.9);
    EXPECT_EQ((std::vector<double> {box.start, box.x, box.y, box.w, box.h}),
              (std::vector<double> {19.5, 0.35, 0.4, 0.3, 0.12}));
    EXPECT_NEAR(box.end, 20, 0.01);
    EXPECT_EQ(t.m().selectedBlur(), box.id);

    // The unzoomed picture is 1000 points wide in this view.
    const QSizeF view(1000, 562.5);
    const auto frame = t.m().selectedBlurFrame(view);
    ASSERT_TRUE(frame);
    EXPECT_NEAR(frame->x(), 350, 1e-6);
    EXPECT_NEAR(frame->width(), 300, 1e-6);
    // Too thin (0.001 of the width): nothing.
    QSignalSpy assigned(&t.m(), &EditorModel::settingsAssigned);
    t.m().drawBlur(QPointF(100, 100), QPointF(101, 300), view);
    EXPECT_EQ(assigned.count(), 0);
    EXPECT_EQ(t.m().settings().blurs[1], box);
    // Beyond the picture: clipped to its edge, in four assignments.
    t.m().drawBlur(QPointF(1200, 281.25), QPointF(500, -50), view);
    EXPECT_EQ(assigned.count(), 4);
    box = t.m().settings().blurs[1];
    EXPECT_NEAR(box.x, 0.5, 1e-9);
    EXPECT_NEAR(box.w, 0.5, 1e-9);
    EXPECT_NEAR(box.y, 0, 1e-9);
    EXPECT_NEAR(box.h, 0.5, 1e-9);
    // Moved far to the right: a box 0.5 wide stops at 0.5; moved up it stops at 0.
    t.m().moveBlur(box, QPointF(100, 100), QPointF(5000, 40), view);
    EXPECT_EQ(assigned.count(), 6);
    EXPECT_NEAR(t.m().settings().blurs[1].x, 0.5, 1e-9);
    EXPECT_NEAR(t.m().settings().blurs[1].y, 0, 1e-9);
    // A box 0.3 wide ends at 0.7.
    t.m().moveBlur(last, QPointF(0, 0), QPointF(9000, 0), view);
    EXPECT_NEAR(t.m().settings().blurs[0].x, 0.7, 1e-9);
}

TEST(EditorPicture, SelectingShowsTheItemOnlyWhilePaused)
{
    EditTake t(30, plain(), {}, true);
    t.at(5, plain());
    t.m().addText();
    ASSERT_EQ(t.m().settings().texts.size(), 1u);
    const TextOverlay& text = t.m().settings().texts[0];
    EXPECT_EQ(text.start, 5);
    EXPECT_EQ(text.end, 8);
    EXPECT_EQ(text.text, "Your title here");
    EXPECT_DOUBLE_EQ(t.m().clock().time(), 6.4) << "the new text is selected and shown";
    EXPECT_TRUE(t.m().expanded().contains("text"));
    // A blur box selected while paused shows its start; while playing the
    // playhead stays where it plays.
    EditSettings s = t.m().settings();
    s.blurs = {BlurRegion {QUuid::createUuid(), 20, 25, 0.1, 0.1, 0.2, 0.2}};
    t.at(10, s);
    t.m().selectBlur(s.blurs[0].id);
    EXPECT_DOUBLE_EQ(t.m().clock().time(), 20);
    t.at(10);
    t.m().togglePlay();
    ASSERT_TRUE(t.m().isPlaying());
    t.m().selectBlur(s.blurs[0].id);
    EXPECT_LT(t.m().clock().time(), 15);
    t.m().togglePlay();
}

TEST(EditorPicture, TheBackgroundPictureIsChosenInAnOpenPanel)
{
    EditTake t(2);
    DialogAnswers panel;
    t.m().chooseBackgroundImage(); // cancelled
    ASSERT_EQ(panel.opens.size(), 1u);
    EXPECT_EQ(panel.opens[0].directory.isEmpty(), !QDir("/usr/share/backgrounds").exists());
    for (const char* type : {"*.png", "*.jpg", "*.jpeg", "*.bmp"})
        EXPECT_TRUE(panel.opens[0].patterns.contains(type)) << type;
    EXPECT_EQ(t.m().settings(), plain());

    QSignalSpy assigned(&t.m(), &EditorModel::settingsAssigned);
    panel.openAnswer = fs::path("/somewhere/else/picture.png");
    t.m().chooseBackgroundImage();
    EXPECT_EQ(assigned.count(), 2) << "the path, then the kind";
    EXPECT_EQ(t.m().settings().background.imagePath, "/somewhere/else/picture.png");
    EXPECT_EQ(t.m().settings().background.kind, BackgroundKind::image);
}
