// The editor's two automatic camera modes on real takes made at test time:
// automatic spotlights and automatic layout sections, their exclusion, their
// messages, hand edits, and what a closed editor leaves behind.

#include "editor_test_support.h"
#include "support/still_pointer.h"

#include "editor/model/utility_work.h"

#include <QSemaphore>
#include <QSignalSpy>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

const QString kTwoSpotlights = "2 spotlights: at the start and end, and wherever you pause on screen. Make a "
                               "transcript (Script) and they'll follow your words more closely.";
const QString kYours = "Spotlights are now yours to place: Quorbel won't move them again.";
const QString kOneChange = "1 layout change: the camera while you talk to it, side by side while you talk about "
                           "the screen, and just the screen while you're busy on it. Drag one or change it and "
                           "it's yours.";
const QString kThreeChanges = "3 layout changes: the camera while you talk to it, side by side while you talk "
                              "about the screen, and just the screen while you're busy on it. Drag one or change "
                              "it and it's yours.";
const QString kLooking = QString::fromUtf8("Looking at your take\u2026");

// A still grey screen of `seconds`, with a camera movie beside it when asked.
void writeTake(const TakeFolder& take, double seconds, bool camera)
{
    const QString d = QString::number(seconds);
    ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=5:d=" + d, "-c:v", "libx264", "-preset", "ultrafast",
            "-pix_fmt", "yuv420p", q(take.file("screen.mov"))});
    if (camera)
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x36:r=5:d=" + d, "-c:v", "libx264", "-preset", "ultrafast",
                "-pix_fmt", "yuv420p", q(take.file("capture.mov"))});
}

// One spoken word over the whole take.
void writeTalk(const TakeFolder& take, double from, double to)
{
    Transcript t;
    t.words.push_back({0, "talk", from, to});
    t.write(take.folder());
}

std::vector<std::pair<double, double>> times(const std::vector<CameraMoment>& moments)
{
    std::vector<std::pair<double, double>> out;
    for (const auto& m : moments)
        out.emplace_back(std::round(m.start * 100) / 100, std::round(m.end * 100) / 100);
    return out;
}

using Times = std::vector<std::pair<double, double>>;

struct Opened {
    TakeFolder take;
    std::unique_ptr<EditorModel> model;

    void open()
    {
        model = std::make_unique<EditorModel>(take.recording());
        ASSERT_TRUE(waitLoaded(*model));
        ASSERT_TRUE(model->isLoaded()) << model->errorMessage().value_or("").toStdString();
    }
    EditorModel& m() { return *model; }
    // Changes the document as one edit of the user's.
    template <typename F>
    void edit(F f)
    {
        EditSettings s = model->settings();
        f(s);
        model->setSettings(std::move(s));
    }
    bool waitLayoutMessage(const QString& text)
    {
        return QTest::qWaitFor([&] { return model->layoutMessage() == text; }, 120000);
    }
};

} // namespace

TEST(EditorSpotlights, OneUndoTakesBackAnEditWithTheSpotlightsItMoved)
{
    Opened e;
    writeTake(e.take, 12, true);
    stillPointer(12, {4, 6}).write(e.take.folder());
    e.open();
    const EditSettings original = e.m().settings();
    ZoomSegment zoom;
    zoom.start = 0.5;
    zoom.end = 3.5;
    // Adding a zoom over the opening spotlight drops it; deleting the zoom brings it back.
    e.edit([&](EditSettings& s) { s.zooms.push_back(zoom); });
    const EditSettings added = e.m().settings();
    ASSERT_NE(added.cameraMoments, original.cameraMoments) << "the spotlights were planned again";
    QTest::qWait(700); // the step closes
    e.edit([&](EditSettings& s) { s.zooms.clear(); });
    ASSERT_EQ(e.m().settings().cameraMoments.size(), original.cameraMoments.size());
    QTest::qWait(700);
    EXPECT_EQ(e.m().document().undoDepth(), 2u) << "one step per edit";

    e.m().undo();
    EXPECT_EQ(e.m().settings(), added) << "the zoom is back, with the spotlights as they were";
    e.m().undo();
    EXPECT_EQ(e.m().settings(), original);
    EXPECT_FALSE(e.m().canUndo());
    e.m().redo();
    EXPECT_EQ(e.m().settings(), added);
}

TEST(EditorSpotlights, AutomaticModePlansKeepsIdsAndEndsWithAHandEdit)
{
    Opened e;
    writeTake(e.take, 12, true);
    stillPointer(12, {4, 6}).write(e.take.folder());
    e.open();
    ASSERT_TRUE(e.m().settings().autoSpotlight); // on by default
    EXPECT_EQ(times(e.m().settings().cameraMoments), (Times {{0, 3.7}, {6.4, 12}}));
    EXPECT_EQ(e.m().cameraMessage(), kTwoSpotlights);
    EXPECT_EQ(e.m().document().undoDepth(), 0u) << "opening records no undo step";

    // A zoom that moves no spotlight: the stored ids stay, no step but the zoom's.
    const auto ids = e.m().settings().cameraMoments;
    ZoomSegment zoom;
    zoom.start = 10;
    zoom.end = 10.5;
    e.edit([&](EditSettings& s) { s.zooms.push_back(zoom); });
    EXPECT_EQ(e.m().settings().cameraMoments, ids);
    e.m().refreshAutoSpotlights();
    EXPECT_EQ(e.m().settings().cameraMoments, ids);
    QTest::qWait(700); // the step closes
    EXPECT_EQ(e.m().document().undoDepth(), 1u);

    // A zoom over the opening spotlight drops it.
    e.edit([&](EditSettings& s) { s.zooms[0].start = 0.5, s.zooms[0].end = 3.5; });
    EXPECT_EQ(times(e.m().settings().cameraMoments), (Times {{6.4, 12}}));
    EXPECT_EQ(e.m().cameraMessage(), "1 spotlight: at the start and end, and wherever you pause on screen. Make a "
                                     "transcript (Script) and they'll follow your words more closely.");

    // A hand edit ends automatic mode; zoom edits then leave the spotlights alone.
    e.m().clock().setTime(11.7);
    e.m().addSpotlight();
    EXPECT_FALSE(e.m().settings().autoSpotlight);
    EXPECT_EQ(e.m().cameraMessage(), kYours);
    EXPECT_EQ(times(e.m().settings().cameraMoments), (Times {{6.4, 12}, {11, 12}}));
    EXPECT_EQ(e.m().selectedMoment(), e.m().settings().cameraMoments[1].id);
    EXPECT_TRUE(e.m().expanded().contains("camera"));
    e.edit([&](EditSettings& s) { s.zooms.clear(); });
    EXPECT_EQ(times(e.m().settings().cameraMoments), (Times {{6.4, 12}, {11, 12}}));

    // Switching the mode on again replaces the whole list; off removes every spotlight.
    e.m().setAutoSpotlight(true);
    EXPECT_EQ(times(e.m().settings().cameraMoments), (Times {{0, 3.7}, {6.4, 12}}));
    EXPECT_EQ(e.m().cameraMessage(), kTwoSpotlights);
    e.m().selectMoment(e.m().settings().cameraMoments[0].id);
    e.m().setAutoSpotlight(false);
    EXPECT_TRUE(e.m().settings().cameraMoments.empty());
    EXPECT_EQ(e.m().selectedMoment(), std::nullopt);
    EXPECT_EQ(e.m().cameraMessage(), std::nullopt);
    e.m().teardown();
}

TEST(EditorSpotlights, SelectingDeletingAndTheirLanes)
{
    Opened e;
    writeTake(e.take, 12, true);
    stillPointer(12, {4, 6}).write(e.take.folder());
    e.open();
    ASSERT_EQ(times(e.m().settings().cameraMoments), (Times {{0, 3.7}, {6.4, 12}}));
    LayoutSection wide, inside;
    wide.start = 1, wide.end = 8;
    inside.start = 2, inside.end = 3;
    e.edit([&](EditSettings& s) { s.sections = {wide, inside}; }); // the user's own, overlapping
    EXPECT_EQ(e.m().momentRows(), (std::vector<int> {0, 0}));
    EXPECT_EQ(e.m().sectionRows(), (std::vector<int> {0, 1}));
    EXPECT_EQ(e.m().extraTimelineRows(), 3) << "one spotlight row and two section rows, counted in full";

    // Each selects itself alone and opens the camera panel.
    e.m().selectZoom(QUuid::createUuid());
    e.m().setExpanded({});
    e.m().selectMoment(e.m().settings().cameraMoments[0].id);
    EXPECT_EQ(e.m().selectedZoom(), std::nullopt);
    EXPECT_EQ(e.m().expanded(), QSet<QString> {"camera"});
    e.m().selectSection(inside.id);
    EXPECT_EQ(e.m().selectedMoment(), std::nullopt);
    EXPECT_EQ(e.m().selectedSection(), inside.id);

    // Deleting a section leaves the layout mode as it is.
    e.m().deleteSelection();
    EXPECT_EQ(e.m().settings().sections, std::vector<LayoutSection> {wide});
    EXPECT_EQ(e.m().selectedSection(), std::nullopt);
    EXPECT_FALSE(e.m().settings().autoLayout);

    // Deleting a spotlight is a hand edit: the planner no longer puts it back.
    e.m().selectMoment(e.m().settings().cameraMoments[0].id);
    e.m().deleteSelection();
    EXPECT_FALSE(e.m().settings().autoSpotlight);
    EXPECT_EQ(e.m().cameraMessage(), kYours);
    EXPECT_EQ(times(e.m().settings().cameraMoments), (Times {{6.4, 12}}));
    EXPECT_EQ(e.m().selectedMoment(), std::nullopt);
    ZoomSegment over; // would drop the spotlight it covers in automatic mode
    over.start = 7, over.end = 11.5;
    e.edit([&](EditSettings& s) { s.zooms = {over}; });
    EXPECT_EQ(times(e.m().settings().cameraMoments), (Times {{6.4, 12}}));
    EXPECT_EQ(e.m().extraTimelineRows(), 2);
    e.m().teardown();
}

TEST(EditorSpotlights, WithoutCameraOrPointerTheMessageSaysWhy)
{
    {
        Opened e;
        writeTake(e.take, 4, false);
        stillPointer(4, {}).write(e.take.folder());
        e.open();
        EXPECT_FALSE(e.m().hasCamera());
        EXPECT_TRUE(e.m().settings().cameraMoments.empty()) << "nothing is planned without a camera";
        EXPECT_EQ(e.m().cameraMessage(), std::nullopt);
        e.m().teardown();
    }
    {
        Opened e;
        writeTake(e.take, 4, true);
        e.open();
        EXPECT_TRUE(e.m().settings().cameraMoments.empty());
        EXPECT_EQ(e.m().cameraMessage(), "This take has no pointer data, so Quorbel can't tell when you're "
                                         "talking. Add spotlights by hand.");
        // A spotlight added on a take shorter than its length covers the take.
        e.m().addSpotlight();
        EXPECT_EQ(times(e.m().settings().cameraMoments), (Times {{0, 3}}));
        e.m().teardown();
    }
}

TEST(EditorLayout, AStoredActivityIsUsedAsItStandsAndTheModesExcludeEachOther)
{
    Opened e;
    writeTake(e.take, 12, true);
    stillPointer(12, {}).write(e.take.folder());
    writeTalk(e.take, 0, 12);
    // Busy everywhere, over a still screen: only the stored file can say so.
    const std::string busy = R"({"step":0.25,"changes":[)" + [] {
        std::string list;
        for (int i = 0; i < 48; ++i)
            list += (i ? ",0.5" : "0");
        return list;
    }() + "]}";
    writeFileAtomically(e.take.file("activity.json"), busy);
    EditSettings stored;
    stored.autoLayout = true;
    stored.autoSpotlight = false;
    writeEditSettings(e.take.folder(), stored);

    QStringList messages;
    e.model = std::make_unique<EditorModel>(e.take.recording());
    QObject::connect(e.model.get(), &EditorModel::layoutMessageChanged,
                     [&] { messages << e.model->layoutMessage().value_or("none"); });
    ASSERT_TRUE(waitLoaded(e.m()));
    ASSERT_TRUE(e.waitLayoutMessage(kOneChange));
    EXPECT_EQ(messages.first(), kLooking) << "shown while the measure is not in memory";
    ASSERT_EQ(e.m().settings().sections.size(), 1u);
    const LayoutSection planned = e.m().settings().sections[0];
    EXPECT_EQ(planned.kind, SectionKind::split);
    EXPECT_TRUE(planned.isAuto);
    EXPECT_DOUBLE_EQ(planned.start, 0);
    EXPECT_NEAR(planned.end, 12, 0.01);
    EXPECT_EQ(readBytes(e.take.file("activity.json")), busy) << "a stored measure is not measured again";

    // Later runs of this editor no longer look at the take.
    messages.clear();
    e.edit([](EditSettings& s) { s.trimEnd = 10; });
    // The plan is a task of its own, made after the change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.m().settings().sections.at(0).end == 10; }, 10000));
    EXPECT_EQ(e.m().layoutMessage(), kOneChange);
    EXPECT_FALSE(messages.contains(kLooking));
    ASSERT_EQ(e.m().settings().sections.size(), 1u);
    EXPECT_NE(e.m().settings().sections[0].id, planned.id);

    // Automatic spotlights on: the automatic sections go, the user's stay.
    e.m().addSection(SectionKind::cameraOnly, 2.0); // makes the automatic one the user's
    EXPECT_FALSE(e.m().settings().sections[0].isAuto);
    EXPECT_EQ(e.m().settings().sections[0].kind, SectionKind::cameraOnly);
    EXPECT_EQ(e.m().selectedSection(), e.m().settings().sections[0].id);
    e.m().setAutoSpotlight(true);
    EXPECT_FALSE(e.m().settings().autoLayout);
    EXPECT_EQ(e.m().layoutMessage(), std::nullopt);
    ASSERT_EQ(e.m().settings().sections.size(), 1u) << "the user's section stays";
    EXPECT_FALSE(e.m().settings().cameraMoments.empty());

    // Automatic layout on again: the spotlights go and planning works around the user's section.
    e.m().setAutoLayout(true);
    EXPECT_FALSE(e.m().settings().autoSpotlight);
    EXPECT_TRUE(e.m().settings().cameraMoments.empty());
    EXPECT_EQ(e.m().cameraMessage(), std::nullopt);
    ASSERT_TRUE(e.waitLayoutMessage("Nothing to change in this take: the layout above fits all of it."));
    ASSERT_EQ(e.m().settings().sections.size(), 1u);
    EXPECT_FALSE(e.m().settings().sections[0].isAuto);
    e.m().teardown();
}

// Switched on, automatic layout plans once the screen is measured, which may
// take long: the plan joins the switch's undo step however late it comes,
// unless another edit came first.
TEST(EditorLayout, APlanJoinsTheStepOfItsSwitchHoweverLateItComes)
{
    for (const bool editBetween : {false, true}) {
        SCOPED_TRACE(editBetween ? "an edit in between" : "nothing in between");
        Opened e;
        writeTake(e.take, 12, true);
        stillPointer(12, {}).write(e.take.folder());
        writeTalk(e.take, 0, 12);
        EditSettings stored;
        stored.autoSpotlight = false;
        writeEditSettings(e.take.folder(), stored);
        e.open();
        const EditSettings original = e.m().settings();
        // The measure waits behind work holding every worker of its pool.
        QSemaphore release;
        const int workers = utilityPool().maxThreadCount();
        for (int i = 0; i < workers; ++i)
            utilityPool().start([&release] { release.acquire(); });
        e.m().setAutoLayout(true);
        if (editBetween)
            e.edit([](EditSettings& s) { s.padding = 0.2; });
        const EditSettings beforePlan = e.m().settings();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !e.m().document().stepOpen(); }, 5000)) << "the step closes";
        EXPECT_EQ(e.m().layoutMessage(), kLooking) << "the plan waits";
        release.release(workers);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !e.m().settings().sections.empty(); }, 60000));
        const EditSettings planned = e.m().settings();
        e.m().undo();
        EXPECT_EQ(e.m().settings(), editBetween ? beforePlan : original);
        e.m().redo();
        EXPECT_EQ(e.m().settings(), planned);
        e.m().teardown();
    }
}

TEST(EditorLayout, SwitchingOffRemovesOnlyAutomaticSections)
{
    Opened e;
    writeTake(e.take, 40, true);
    stillPointer(40, {}).write(e.take.folder());
    writeTalk(e.take, 0, 40);
    EditSettings stored;
    stored.autoLayout = true;
    stored.autoSpotlight = false;
    writeEditSettings(e.take.folder(), stored);
    e.open();
    // A still screen, talked to for 40 s: camera, side by side, camera.
    ASSERT_TRUE(e.waitLayoutMessage(kThreeChanges));
    ASSERT_EQ(e.m().settings().sections.size(), 3u);
    EXPECT_TRUE(fs::exists(e.take.file("activity.json"))) << "the measure is kept for later openings";
    const auto& planned = e.m().settings().sections;
    EXPECT_EQ(planned[1].kind, SectionKind::split);
    EXPECT_DOUBLE_EQ(planned[1].start, 12);
    EXPECT_DOUBLE_EQ(planned[1].end, 27);
    const QUuid mine = planned[1].id;
    e.m().sectionEditedByHand(mine);
    e.m().selectSection(planned[2].id);
    e.m().setAutoLayout(false);
    ASSERT_EQ(e.m().settings().sections.size(), 1u);
    EXPECT_EQ(e.m().settings().sections[0].id, mine);
    EXPECT_EQ(e.m().selectedSection(), std::nullopt);
    EXPECT_EQ(e.m().layoutMessage(), std::nullopt);
    e.m().teardown();
}

TEST(EditorLayout, AddSectionSetsTheKindUnderTheTimeOrAddsOne)
{
    Opened e;
    writeTake(e.take, 40, false);
    EditSettings stored;
    stored.autoSpotlight = false;
    stored.trimStart = 1;
    writeEditSettings(e.take.folder(), stored);
    e.open();
    auto sectionAt = [](double start, double end, bool isAuto) {
        LayoutSection s;
        s.start = start;
        s.end = end;
        s.kind = SectionKind::cameraOnly;
        s.isAuto = isAuto;
        return s;
    };
    struct Case {
        const char* name;
        std::vector<LayoutSection> sections;
        double at;
        std::optional<std::pair<double, double>> added; // the new section's span
    };
    const Case cases[] = {
        {"near the trim start", {}, 1.2, std::pair(1.0, 6.0)},
        {"up to the next section", {sectionAt(32, 35, false)}, 30, std::pair(30.0, 32.0)},
        {"too little room before the next section", {sectionAt(30.1, 35, false)}, 30, std::nullopt},
        {"near the end of the take", {}, 39.9, std::pair(e.m().duration() - 1, e.m().duration())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e.edit([&](EditSettings& s) { s.sections = c.sections; });
        e.m().addSection(SectionKind::split, c.at);
        const auto& sections = e.m().settings().sections;
        if (!c.added) {
            EXPECT_EQ(sections, c.sections);
            continue;
        }
        ASSERT_EQ(sections.size(), c.sections.size() + 1);
        const auto it = std::find_if(sections.begin(), sections.end(),
                                     [&](const LayoutSection& s) { return s.id == e.m().selectedSection(); });
        ASSERT_NE(it, sections.end());
        EXPECT_EQ(it->kind, SectionKind::split);
        EXPECT_FALSE(it->isAuto);
        EXPECT_NEAR(it->start, c.added->first, 1e-9);
        EXPECT_NEAR(it->end, c.added->second, 1e-9);
        EXPECT_TRUE(std::is_sorted(sections.begin(), sections.end(),
                                   [](const auto& a, const auto& b) { return a.start < b.start; }));
    }
    // Inside an automatic section: it becomes the user's, of the new kind.
    e.edit([&](EditSettings& s) { s.sections = {sectionAt(5, 9, true)}; });
    e.m().addSection(SectionKind::split, 6);
    ASSERT_EQ(e.m().settings().sections.size(), 1u);
    EXPECT_EQ(e.m().settings().sections[0].kind, SectionKind::split);
    EXPECT_FALSE(e.m().settings().sections[0].isAuto);
    EXPECT_EQ(e.m().selectedSection(), e.m().settings().sections[0].id);
    e.m().teardown();
}

TEST(EditorLayout, AClosedEditorsPlanningChangesNothing)
{
    TakeFolder take;
    writeTake(take, 12, true);
    stillPointer(12, {}).write(take.folder());
    writeTalk(take, 0, 12);
    EditSettings stored;
    stored.autoLayout = true;
    stored.autoSpotlight = false;
    writeEditSettings(take.folder(), stored);
    EditorModel model(take.recording());
    std::string written;
    // Closed as loading ends: the screen measure has only just started.
    QObject::connect(&model, &EditorModel::isLoadedChanged, [&] {
        EXPECT_EQ(model.layoutMessage(), kLooking);
        model.teardown();
        written = readBytes(take.file("edits.json"));
    });
    ASSERT_TRUE(waitLoaded(model));
    utilityPool().waitForDone();
    QTest::qWait(1000); // past the autosave delay, with the measure handed back
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(readBytes(take.file("edits.json")), written);
    EXPECT_TRUE(model.settings().sections.empty());
    EXPECT_EQ(model.layoutMessage(), kLooking);
}
