// The Camera panel: where the bubble sits and how it looks, the layout
// sections with the selected one's editor, and the smart size of a corner
// bubble with its spotlights.

#include "panel_test_support.h"

#include "editor/panels/choice_tile.h"

using namespace quorbel;
using namespace quorbel::test;

namespace {

const QString kNoCamera =
    QStringLiteral("This take has no camera video. Turn the camera on in the recording toolbar to get one.");
const QString kCornersOnly = QStringLiteral("Smart size works with the corner bubble layouts.");
const QString kTaken = QStringLiteral("Spotlights are now yours to place: Quorbel won't move them again.");

ChoiceTile* tileLabelled(const std::vector<ChoiceTile*>& tiles, const QString& label)
{
    for (ChoiceTile* t : tiles)
        if (t->text() == label)
            return t;
    return nullptr;
}

// The colour a tile is filled with, above its symbol and label.
QColor fillOf(ChoiceTile* tile) { return pixelOf(tile, {tile->width() / 2, 3}); }

// The smart-size controls a corner bubble offers, each shown or not.
std::vector<bool> smartSizeShown(QWidget* p)
{
    return {shownIn(p, findShown<SwitchRow>(p, "Smaller while zoomed in")),
            shownIn(p, findShown<SwitchRow>(p, "Spotlight me when I talk")),
            shownIn(p, findShown<QAbstractButton>(p, "Add a spotlight at the playhead")),
            shownIn(p, sliderTitled(p, "Spotlight size"))};
}

LayoutSection section(double start, double end, SectionKind kind, bool isAuto)
{
    LayoutSection s;
    s.start = start;
    s.end = end;
    s.kind = kind;
    s.isAuto = isAuto;
    return s;
}

} // namespace

TEST(CameraPanel, WithoutCameraVideoThePanelIsOneHint)
{
    EditSettings edits;
    edits.camera.layout = CameraLayout::topLeft;
    edits.sections = {section(0.5, 2, SectionKind::split, false)};
    PanelTake take(3, false, drawnPointer(), edits);
    SidebarFixture f(take.recording());
    ASSERT_FALSE(f.m().hasCamera());
    f.m().selectSection(edits.sections.front().id);
    f.openOnly("camera");
    QWidget* p = f.panel("camera");

    std::vector<QWidget*> shown;
    for (QWidget* w : p->findChildren<QWidget*>())
        if (w->isVisibleTo(p))
            shown.push_back(w);
    ASSERT_EQ(shown.size(), 1u);
    auto* hint = qobject_cast<HintText*>(shown.front());
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(), kNoCamera);
}

TEST(CameraPanel, ExactlyOneLayoutTileIsYellowAndSmartSizeNeedsACorner)
{
    PanelTake take(4, true, drawnPointer());
    SidebarFixture f(take.recording());
    ASSERT_TRUE(f.m().hasCamera());
    f.openOnly("camera");
    QWidget* p = f.panel("camera");
    const std::vector<ChoiceTile*> tiles = tilesBeside(findShown<ChoiceTile>(p, "Bottom right"));
    ASSERT_EQ(tiles.size(), 7u);
    EXPECT_EQ(rowsOf(tiles), (std::vector<QStringList> {{"Bottom right", "Bottom left"},
                                                         {"Top right", "Top left"},
                                                         {"Side by side", "Camera only"},
                                                         {"Hidden"}}));
    const auto chosen = [&] { return chosenOf(tiles); };
    EXPECT_EQ(chosen(), std::vector<ChoiceTile*> {tileLabelled(tiles, "Bottom right")});
    EXPECT_TRUE(sameColor(fillOf(tiles[0]), Theme::yellow));
    EXPECT_TRUE(sameColor(fillOf(tiles[1]), Theme::raised));

    // Values the smart-size controls hold while they are away.
    dragSlider(sliderTitled(p, "Spotlight size"), 1);
    click(findShown<SwitchRow>(p, "Smaller while zoomed in"));
    ASSERT_NEAR(f.s().spotlightSize, 0.75, 1e-9);
    ASSERT_FALSE(f.s().cameraShrinkOnZoom);

    struct Case {
        const char* tile;
        CameraLayout layout;
        bool corner;
    };
    const Case cases[] = {
        {"Side by side", CameraLayout::sideBySide, false}, {"Top left", CameraLayout::topLeft, true},
        {"Camera only", CameraLayout::cameraOnly, false},  {"Bottom left", CameraLayout::bottomLeft, true},
        {"Hidden", CameraLayout::hidden, false},           {"Top right", CameraLayout::topRight, true},
        {"Bottom right", CameraLayout::bottomRight, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        ChoiceTile* tile = tileLabelled(tiles, c.tile);
        const std::size_t steps = f.steps();
        click(tile);
        EXPECT_EQ(f.s().camera.layout, c.layout);
        EXPECT_EQ(f.steps(), steps + 1);
        EXPECT_EQ(chosen(), std::vector<ChoiceTile*> {tile});
        EXPECT_TRUE(sameColor(fillOf(tile), Theme::yellow));
        EXPECT_EQ(smartSizeShown(p), std::vector<bool>(4, c.corner));
        EXPECT_EQ(hintsShown(p).contains(kCornersOnly), !c.corner);
        EXPECT_TRUE(findShown<QLabel>(p, "SMART SIZE")) << "the heading stays";
        if (c.corner) {
            EXPECT_EQ(sliderTitled(p, "Spotlight size")->valueText(), "75%");
            EXPECT_FALSE(findShown<SwitchRow>(p, "Smaller while zoomed in")->isOn());
        }
    }
    EXPECT_NEAR(f.s().spotlightSize, 0.75, 1e-9);
    EXPECT_FALSE(f.s().cameraShrinkOnZoom);
}

TEST(CameraPanel, SizeSlidersStopAtTheirEndsAndADragIsOneUndoStep)
{
    PanelTake take(4, true, drawnPointer());
    SidebarFixture f(take.recording());
    f.openOnly("camera");
    QWidget* p = f.panel("camera");
    EXPECT_EQ(sliderTitled(p, "Size")->valueText(), "26%");
    EXPECT_EQ(sliderTitled(p, "Spotlight size")->valueText(), "50%");
    checkSliderEnds(f, p,
                    {
                        {"Size", [](const EditSettings& s) { return s.camera.size; }, 0, 0.12, "12%"},
                        {"Size", [](const EditSettings& s) { return s.camera.size; }, 1, 0.45, "45%"},
                        {"Spotlight size", [](const EditSettings& s) { return s.spotlightSize; }, 0, 0.3, "30%"},
                        {"Spotlight size", [](const EditSettings& s) { return s.spotlightSize; }, 1, 0.75, "75%"},
                    });
}

// Choosing a kind for the selected section writes the kind, then marks the
// section as placed by hand: two assignments, even for the kind it has.
TEST(CameraPanel, TheKindChooserWritesTheKindThenMarksTheSectionAsTheUsers)
{
    EditSettings edits;
    edits.autoSpotlight = false;
    edits.sections = {section(0.5, 2, SectionKind::split, true), section(2.5, 3.5, SectionKind::cameraOnly, true)};
    const QUuid id = edits.sections[0].id;
    PanelTake take(4, true, drawnPointer(), edits);
    SidebarFixture f(take.recording());
    f.m().selectSection(id);
    f.openOnly("camera");
    QWidget* p = f.panel("camera");
    SegmentedPicker* chooser = pickerOffering(p, "Screen only");
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->labels(), (QStringList {"Camera only", "Side by side", "Screen only"}));
    EXPECT_EQ(chooser->current(), 1);
    EXPECT_TRUE(findShown<QAbstractButton>(p, "Remove this section"));

    // The section as each assignment left it.
    std::vector<std::pair<SectionKind, bool>> seen;
    QObject::connect(&f.m().document(), &EditDocument::assigned, p, [&] {
        for (const LayoutSection& s : f.s().sections)
            if (s.id == id)
                seen.emplace_back(s.kind, s.isAuto);
    });
    const LayoutSection other = edits.sections[1];
    const std::pair<int, SectionKind> taps[] = {
        {1, SectionKind::split}, // the kind it has
        {2, SectionKind::screenOnly},
        {0, SectionKind::cameraOnly},
    };
    for (const auto& [segment, kind] : taps) {
        SCOPED_TRACE(chooser->labels()[segment].toStdString());
        // The planner's again.
        f.m().document().transaction([&](EditSettings& s) { s.sections[0].isAuto = true; });
        seen.clear();
        clickSegment(chooser, segment);
        EXPECT_EQ(seen, (std::vector<std::pair<SectionKind, bool>> {{kind, true}, {kind, false}}));
        EXPECT_EQ(chooser->current(), segment);
        EXPECT_TRUE(f.s().sections[1] == other);
    }

    // Removing it removes the section and its editor.
    click(findShown<QAbstractButton>(p, "Remove this section"));
    ASSERT_EQ(f.s().sections.size(), 1u);
    EXPECT_EQ(f.s().sections[0].id, other.id);
    EXPECT_FALSE(pickerOffering(p, "Screen only"));
    EXPECT_FALSE(findShown<QAbstractButton>(p, "Remove this section"));

    // An adder puts a section of its kind at the playhead, the user's, and
    // selects it; the adders themselves have no current state.
    const std::vector<ChoiceTile*> adders = tilesBeside(findShown<ChoiceTile>(p, "Screen only"));
    ASSERT_EQ(adders.size(), 3u);
    click(adders[2]);
    ASSERT_EQ(f.s().sections.size(), 2u);
    const LayoutSection& added = f.s().sections[0];
    EXPECT_EQ(added.start, 0);
    EXPECT_EQ(added.kind, SectionKind::screenOnly);
    EXPECT_FALSE(added.isAuto);
    EXPECT_EQ(f.m().selectedSection(), added.id);
    ASSERT_TRUE(pickerOffering(p, "Screen only"));
    EXPECT_EQ(pickerOffering(p, "Screen only")->current(), 2);
    for (ChoiceTile* a : adders)
        EXPECT_FALSE(a->isChosen()) << a->text().toStdString();

    // A selected id naming no section shows no editor either.
    f.m().selectSection(other.id);
    ASSERT_TRUE(pickerOffering(p, "Screen only"));
    f.m().setSelectedSection(QUuid::createUuid());
    ASSERT_TRUE(f.m().selectedSection());
    EXPECT_FALSE(pickerOffering(p, "Screen only"));
    EXPECT_FALSE(findShown<QAbstractButton>(p, "Remove this section"));
}

// The two switches call the model's operations, which keep the automatic
// modes apart; the switches show the outcome.
TEST(CameraPanel, TheAutomaticSwitchesCallTheModelAndExcludeEachOther)
{
    EditSettings edits;
    const LayoutSection mine = section(0.5, 1.5, SectionKind::cameraOnly, false);
    edits.sections = {mine, section(3, 4, SectionKind::split, true)};
    PanelTake take(6, true, drawnPointer(), edits);
    SidebarFixture f(take.recording());
    // A spotlight the planner keeps until its inputs change.
    CameraMoment spotlight;
    spotlight.start = 2;
    spotlight.end = 4;
    f.m().document().set(field<&EditSettings::cameraMoments>, {spotlight});
    f.openOnly("camera");
    QWidget* p = f.panel("camera");
    SwitchRow* layouts = findShown<SwitchRow>(p, "Pick layouts automatically");
    SwitchRow* spotlights = findShown<SwitchRow>(p, "Spotlight me when I talk");
    ASSERT_TRUE(layouts && spotlights);
    EXPECT_FALSE(layouts->isOn());
    EXPECT_TRUE(spotlights->isOn());
    ASSERT_EQ(f.s().cameraMoments.size(), 1u);

    // Automatic layout on: automatic spotlights go, their spotlights with them.
    click(layouts);
    EXPECT_TRUE(f.s().autoLayout);
    EXPECT_FALSE(f.s().autoSpotlight);
    EXPECT_TRUE(f.s().cameraMoments.empty());
    EXPECT_TRUE(layouts->isOn());
    EXPECT_FALSE(spotlights->isOn());

    // The planner's message shows while automatic layout is on, and only then.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return f.m().layoutMessage() && *f.m().layoutMessage() != QStringLiteral("Looking at your take…"); },
        30000));
    const QString message = *f.m().layoutMessage();
    EXPECT_TRUE(hintsShown(p).contains(message));
    f.m().document().set(field<&EditSettings::autoLayout>, false);
    ASSERT_EQ(f.m().layoutMessage(), message);
    EXPECT_FALSE(hintsShown(p).contains(message));
    EXPECT_FALSE(layouts->isOn());
    f.m().document().set(field<&EditSettings::autoLayout>, true);
    EXPECT_TRUE(hintsShown(p).contains(message));

    // Spotlights on: automatic layout goes, with its own sections only.
    click(spotlights);
    EXPECT_TRUE(f.s().autoSpotlight);
    EXPECT_FALSE(f.s().autoLayout);
    EXPECT_TRUE(spotlights->isOn());
    EXPECT_FALSE(layouts->isOn());
    ASSERT_EQ(f.s().sections.size(), 1u);
    EXPECT_TRUE(f.s().sections[0] == mine);
    EXPECT_FALSE(hintsShown(p).contains(message));
}

// A spotlight added by hand is selected and can be removed from here, but
// only while the bubble sits in a corner.
TEST(CameraPanel, ASpotlightAddedHereIsRemovedFromHere)
{
    PanelTake take(6, true, drawnPointer());
    SidebarFixture f(take.recording());
    f.openOnly("camera");
    QWidget* p = f.panel("camera");
    ASSERT_TRUE(f.s().autoSpotlight);
    const auto planned = f.s().cameraMoments;

    click(findShown<QAbstractButton>(p, "Add a spotlight at the playhead"));
    ASSERT_EQ(f.s().cameraMoments.size(), planned.size() + 1);
    ASSERT_TRUE(f.m().selectedMoment());
    const QUuid added = *f.m().selectedMoment();
    EXPECT_FALSE(f.s().autoSpotlight) << "a hand edit takes the spotlights over";
    EXPECT_FALSE(findShown<SwitchRow>(p, "Spotlight me when I talk")->isOn());
    EXPECT_TRUE(hintsShown(p).contains(kTaken));
    EXPECT_TRUE(findShown<QAbstractButton>(p, "Remove this spotlight"));

    // Away from the corners the smart-size block, its message and the
    // removal go; the selection stays.
    const std::vector<ChoiceTile*> tiles = tilesBeside(findShown<ChoiceTile>(p, "Bottom right"));
    click(tileLabelled(tiles, "Side by side"));
    EXPECT_FALSE(findShown<QAbstractButton>(p, "Remove this spotlight"));
    EXPECT_FALSE(hintsShown(p).contains(kTaken));
    EXPECT_EQ(f.m().selectedMoment(), added);

    click(tileLabelled(tiles, "Top left"));
    QAbstractButton* remove = findShown<QAbstractButton>(p, "Remove this spotlight");
    ASSERT_TRUE(remove);
    click(remove);
    EXPECT_TRUE(f.s().cameraMoments == planned);
    EXPECT_FALSE(f.m().selectedMoment());
    EXPECT_FALSE(findShown<QAbstractButton>(p, "Remove this spotlight"));
}
