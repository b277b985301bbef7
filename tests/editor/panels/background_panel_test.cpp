// The Background panel: the backdrop (gradient, colour or picture), the frame
// around the screen card and the reel overlay, which lives in the preview only.

#include "panel_test_support.h"

#include "editor/panels/background_panel.h"

using namespace quorbel;
using namespace quorbel::test;

namespace {

const QString kLensHint = QStringLiteral(
    "Not with the lens zoom: the lens shows the whole screen. Switch zooms to Camera to use it.");
const QString kFollowHint = QStringLiteral(
    "A tall close-up of your screen that follows the pointer and your zooms, with your camera above it, clear of "
    "the apps' buttons and tab bar.");
const QString kStripHint = QStringLiteral("Shows the whole screen as a landscape strip.");
const QString kReelHint = QStringLiteral(
    "Shows where Instagram Reels, TikTok or YouTube Shorts put their buttons and captions, so nothing important "
    "ends up underneath. Only in the preview; it's never exported.");
const QString kPreviewHint =
    QStringLiteral("Preview how Instagram Reels, TikTok and YouTube Shorts cover a vertical video.");

// Whether the tile, as it paints, wears the white ring: its outer two pixels,
// and no more, white at the middle of every side. No preset comes near white
// there.
bool ringed(GradientTile* tile)
{
    const QImage image = tile->grab().toImage();
    const int w = image.width(), h = image.height();
    const auto white = [&](int x, int y) { return sameColor(image.pixelColor(x, y), Qt::white, 6); };
    const bool ring = white(0, h / 2) && white(1, h / 2) && white(w - 2, h / 2) && white(w - 1, h / 2)
        && white(w / 2, 0) && white(w / 2, 1) && white(w / 2, h - 2) && white(w / 2, h - 1);
    return ring && !white(2, h / 2) && !white(w - 3, h / 2) && !white(w / 2, 2) && !white(w / 2, h - 3);
}

std::vector<int> indicesWhere(const QList<GradientTile*>& tiles, const std::function<bool(GradientTile*)>& test)
{
    std::vector<int> out;
    for (int i = 0; i < tiles.size(); ++i)
        if (test(tiles[i]))
            out.push_back(i);
    return out;
}

} // namespace

TEST(BackgroundPanel, EachKindShowsItsOwnBlockAndChangesNothingElse)
{
    EditSettings edits;
    edits.background.blur = 0.4;
    PanelTake take(3, false, drawnPointer(), edits);
    SidebarFixture f(take.recording());
    f.openOnly("background");
    QWidget* p = f.panel("background");
    SegmentedPicker* kind = pickerOffering(p, "Gradient");
    ASSERT_TRUE(kind);
    EXPECT_EQ(kind->labels(), (QStringList {"Gradient", "Color", "Image"}));

    struct Case {
        int segment;
        BackgroundKind kind;
        bool tiles, well, picture;
    };
    const Case cases[] = {
        {2, BackgroundKind::image, false, false, true},
        {1, BackgroundKind::solid, false, true, false},
        {0, BackgroundKind::gradient, true, false, false},
        {1, BackgroundKind::solid, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kind->labels()[c.segment].toStdString());
        EditSettings expected = f.s();
        expected.background.kind = c.kind;
        clickSegment(kind, c.segment);
        EXPECT_TRUE(f.s() == expected) << "the kind alone changes; the blur stays stored";
        EXPECT_EQ(kind->current(), c.segment);
        const auto tiles = p->findChildren<GradientTile*>();
        EXPECT_EQ(indicesWhere(tiles, [p](GradientTile* t) { return t->isVisibleTo(p); }).size(), c.tiles ? 8u : 0u);
        EXPECT_EQ(shownIn(p, inRowTitled<ColorWell>(p, "Color")), c.well);
        EXPECT_EQ(shownIn(p, findShown<QAbstractButton>(p, "Choose a wallpaper…")), c.picture);
        EXPECT_EQ(shownIn(p, sliderTitled(p, "Blur")), c.picture);
        if (c.picture) {
            EXPECT_EQ(sliderTitled(p, "Blur")->valueText(), "40%");
        }
        // No picture chosen yet: no file name under the button.
        EXPECT_EQ(hintsShown(p), QStringList {kPreviewHint});
    }
    EXPECT_TRUE(f.answers.opens.empty()) << "choosing Image asks for no picture by itself";

    // The well offers no opacity: a translucent choice is stored opaque, in sRGB.
    ColorWell* well = inRowTitled<ColorWell>(p, "Color");
    EXPECT_NEAR(well->color().blueF(), 0.14, 1e-3) << "the stored colour is shown";
    well->pick(QColor::fromHsvF(2.0f / 3, 1, 1, 0.3f));
    const RGBA solid = f.s().background.solid;
    EXPECT_NEAR(solid.r, 0, 1e-3);
    EXPECT_NEAR(solid.g, 0, 1e-3);
    EXPECT_NEAR(solid.b, 1, 1e-3);
    EXPECT_EQ(solid.a, 1);
}

TEST(BackgroundPanel, ExactlyOneGradientTileWearsTheRing)
{
    PanelTake take(3, false);
    SidebarFixture f(take.recording());
    f.openOnly("background");
    QWidget* p = f.panel("background");
    const auto tiles = p->findChildren<GradientTile*>();
    const auto presets = GradientPreset::all();
    ASSERT_EQ(std::size_t(tiles.size()), presets.size());
    for (std::size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ(tiles[qsizetype(i)]->toolTip().toStdString(), presets[i].name) << "in the stored order";
    const auto rings = [&] { return indicesWhere(tiles, ringed); };
    const auto chosen = [&] { return indicesWhere(tiles, [](GradientTile* t) { return t->isChosen(); }); };
    EXPECT_EQ(rings(), std::vector<int> {0}) << "a new document's Sunset";

    // A click stores the preset as one change; its tile alone is ringed.
    for (int i = int(presets.size()) - 1; i >= 0; --i) {
        SCOPED_TRACE(std::string(presets[std::size_t(i)].id));
        const std::size_t steps = f.steps();
        click(tiles[i]);
        EXPECT_EQ(f.s().background.gradientID, presets[std::size_t(i)].id);
        EXPECT_EQ(f.steps(), steps + 1);
        EXPECT_EQ(rings(), std::vector<int> {i});
        EXPECT_EQ(chosen(), std::vector<int> {i});
    }

    // An id naming no preset rings none, though the frame draws Sunset for it.
    f.m().document().set(field<&EditSettings::background, &BackgroundSettings::gradientID>, std::string("plaid"));
    EXPECT_TRUE(rings().empty());
    EXPECT_TRUE(chosen().empty());
}

TEST(BackgroundPanel, TheWallpaperButtonAsksAndShowsThePicturesFileName)
{
    EditSettings edits;
    edits.background.kind = BackgroundKind::image;
    PanelTake take(3, false, {}, edits);
    SidebarFixture f(take.recording());
    f.openOnly("background");
    QWidget* p = f.panel("background");
    QAbstractButton* choose = findShown<QAbstractButton>(p, "Choose a wallpaper…");
    ASSERT_TRUE(choose);

    // Cancelled: asked once, nothing changes.
    const EditSettings before = f.s();
    const std::size_t steps = f.steps();
    click(choose);
    EXPECT_EQ(f.answers.opens.size(), 1u);
    EXPECT_TRUE(f.s() == before);
    EXPECT_EQ(f.steps(), steps);
    EXPECT_EQ(hintsShown(p), QStringList {kPreviewHint});

    // Chosen: the path is stored, the kind stays, and the file name shows as
    // typed, even for a picture that is not there.
    const std::string path = "/no/such/folder/<b>Beach & sun.png";
    f.answers.openAnswer = path;
    click(choose);
    EXPECT_EQ(f.s().background.imagePath, path);
    EXPECT_EQ(f.s().background.kind, BackgroundKind::image);
    QLabel* name = findShown<QLabel>(p, "<b>Beach & sun.png");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->textFormat(), Qt::PlainText);

    // Another kind hides the name and keeps the path.
    clickSegment(pickerOffering(p, "Gradient"), 0);
    EXPECT_FALSE(findShown<QLabel>(p, "<b>Beach & sun.png"));
    EXPECT_EQ(f.s().background.imagePath, path);
}

TEST(BackgroundPanel, TheShapeDecidesTheVerticalRowsAndTheReelBlock)
{
    PanelTake take(3, false);
    SidebarFixture f(take.recording());
    f.openOnly("background");
    QWidget* p = f.panel("background");
    QComboBox* shape = inRowTitled<QComboBox>(p, "Shape");
    ASSERT_TRUE(shape);
    QStringList offered;
    for (int i = 0; i < shape->count(); ++i)
        offered << shape->itemText(i);
    EXPECT_EQ(offered, (QStringList {"16:9", "4:3", "1:1", "9:16"}));
    EXPECT_EQ(shape->currentText(), "16:9");

    struct Case {
        const char* label;
        OutputAspect aspect;
    };
    const Case cases[] = {
        {"9:16", OutputAspect::vertical}, {"1:1", OutputAspect::square}, {"9:16", OutputAspect::vertical},
        {"4:3", OutputAspect::classic},   {"16:9", OutputAspect::wide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        choose(shape, c.label);
        EXPECT_EQ(f.s().aspect, c.aspect);
        EXPECT_EQ(shape->currentText(), c.label);
        const bool vertical = c.aspect == OutputAspect::vertical;
        SwitchRow* follow = findShown<SwitchRow>(p, "Follow the action");
        EXPECT_EQ(shownIn(p, follow), vertical);
        if (follow) {
            EXPECT_TRUE(follow->isOn()) << "a new document follows the action";
        }
        EXPECT_EQ(shownIn(p, pickerOffering(p, "TikTok")), vertical);
        EXPECT_EQ(shownIn(p, findShown<QAbstractButton>(p, "Use 9:16")), !vertical);
        EXPECT_EQ(hintsShown(p), (vertical ? QStringList {kFollowHint, kReelHint} : QStringList {kPreviewHint}));
    }
    EXPECT_EQ(f.m().reelOverlay(), ReelPlatform::off) << "the menu's 9:16 turns no overlay on";
}

TEST(BackgroundPanel, TheHintUnderFollowTheActionPutsTheLensFirst)
{
    EditSettings edits;
    edits.aspect = OutputAspect::vertical;
    PanelTake take(3, false, {}, edits);
    SidebarFixture f(take.recording());
    f.openOnly("background");
    QWidget* p = f.panel("background");
    SwitchRow* follow = findShown<SwitchRow>(p, "Follow the action");
    ASSERT_TRUE(follow);

    // Each step either flips the switch or changes the zoom style (the Zoom
    // panel's), in this order.
    struct Step {
        const char* what;
        std::optional<ZoomStyle> zoom; // none: a click on the switch
        bool follows;
        QString hint;
    };
    const Step steps[] = {
        {"as opened", ZoomStyle::camera, true, kFollowHint},
        {"switched off", std::nullopt, false, kStripHint},
        {"the lens, off", ZoomStyle::lens, false, kLensHint},
        {"the lens, switched on", std::nullopt, true, kLensHint},
        {"camera zooms again", ZoomStyle::camera, true, kFollowHint},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.zoom)
            f.m().document().set(field<&EditSettings::zoomStyle>, *s.zoom);
        else
            click(follow);
        EXPECT_EQ(f.s().smartVertical, s.follows);
        EXPECT_EQ(follow->isOn(), s.follows);
        const QStringList hints = hintsShown(p);
        ASSERT_FALSE(hints.isEmpty());
        EXPECT_EQ(hints.front(), s.hint);
    }
}

TEST(BackgroundPanel, Use916MakesTheTakeVerticalWithTikTokAndTheReelPickerWritesNoDocument)
{
    PanelTake take(3, false);
    std::optional<SidebarFixture> f(std::in_place, take.recording());
    f->openOnly("background");
    QWidget* p = f->panel("background");
    int assignments = 0;
    QObject::connect(&f->m().document(), &EditDocument::assigned, p, [&] { ++assignments; });

    const std::size_t steps = f->steps();
    QAbstractButton* use = findShown<QAbstractButton>(p, "Use 9:16");
    ASSERT_TRUE(use);
    click(use);
    EXPECT_EQ(assignments, 1);
    EXPECT_EQ(f->steps(), steps + 1);
    EXPECT_EQ(f->s().aspect, OutputAspect::vertical);
    EXPECT_EQ(f->m().reelOverlay(), ReelPlatform::tiktok);
    EXPECT_EQ(inRowTitled<QComboBox>(p, "Shape")->currentText(), "9:16");
    EXPECT_TRUE(shownIn(p, findShown<SwitchRow>(p, "Follow the action")));
    EXPECT_FALSE(findShown<QAbstractButton>(p, "Use 9:16"));
    SegmentedPicker* reel = pickerOffering(p, "TikTok");
    ASSERT_TRUE(reel);
    EXPECT_EQ(reel->labels(), (QStringList {"Off", "Reels", "TikTok", "Shorts"}));
    EXPECT_EQ(reel->current(), 2);

    // The reel picker sets the preview's overlay and never the document.
    const EditSettings vertical = f->s();
    const std::pair<int, ReelPlatform> picks[] = {
        {3, ReelPlatform::youtube}, {1, ReelPlatform::instagram}, {0, ReelPlatform::off}, {2, ReelPlatform::tiktok}};
    for (const auto& [segment, platform] : picks) {
        clickSegment(reel, segment);
        EXPECT_EQ(f->m().reelOverlay(), platform);
    }
    EXPECT_EQ(assignments, 1);
    EXPECT_EQ(f->steps(), steps + 1);
    EXPECT_TRUE(f->s() == vertical);

    // Reopened, the take keeps its shape and forgets the overlay.
    f.reset();
    f.emplace(take.recording());
    f->openOnly("background");
    EXPECT_EQ(f->s().aspect, OutputAspect::vertical);
    EXPECT_EQ(f->m().reelOverlay(), ReelPlatform::off);
    SegmentedPicker* reopened = pickerOffering(f->panel("background"), "TikTok");
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->current(), 0);
}

TEST(BackgroundPanel, SlidersReadTheirEndsAndADragIsOneUndoStep)
{
    EditSettings edits;
    edits.background.kind = BackgroundKind::image;
    PanelTake take(3, false, {}, edits);
    SidebarFixture f(take.recording());
    f.openOnly("background");
    QWidget* p = f.panel("background");

    // A new document's values as they read.
    const std::pair<const char*, const char*> opened[] = {
        {"Blur", "0%"}, {"Padding", "7%"}, {"Corners", "20"}, {"Shadow", "70%"}};
    for (const auto& [title, text] : opened) {
        ValueSlider* s = sliderTitled(p, title);
        ASSERT_TRUE(s) << title;
        EXPECT_EQ(s->valueText(), text) << title;
    }

    checkSliderEnds(f, p,
                    {
                        {"Padding", [](const EditSettings& s) { return s.padding; }, 1, 0.2, "20%"},
                        {"Padding", [](const EditSettings& s) { return s.padding; }, 0, 0, "0%"},
                        {"Corners", [](const EditSettings& s) { return s.cornerRadius; }, 1, 0.06, "60"},
                        {"Corners", [](const EditSettings& s) { return s.cornerRadius; }, 0, 0, "0"},
                        {"Shadow", [](const EditSettings& s) { return s.shadow; }, 0, 0, "0%"},
                        {"Blur", [](const EditSettings& s) { return s.background.blur; }, 1, 1, "100%"},
                    });
}
