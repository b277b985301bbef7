// The Cursor panel: the drawn pointer's style, size and smoothing, the click
// effect and the shortcut badges, each offered as far as the take allows.

#include "panel_test_support.h"

#include "editor/panels/choice_tile.h"

using namespace quorbel;
using namespace quorbel::test;

namespace {

const QString kRecorded = QStringLiteral(
    "This take has the cursor recorded into the video, so its style can't change. Takes you record from now on "
    "can use any cursor style. Click effects work on every take.");
const QString kSmoothing = QStringLiteral("Smoothing takes the shake out of your hand so the pointer glides.");
const QString kNoClicks = QStringLiteral("No clicks were saved with this take.");
const QString kNoKeys = QStringLiteral(
    "Turn on Show keyboard shortcuts in the recording toolbar's \u2022\u2022\u2022 menu, and the shortcuts you press "
    "appear here as badges. Plain typing is never saved.");

std::vector<ChoiceTile*> styleTiles(QWidget* p) { return tilesBeside(findShown<ChoiceTile>(p, "Arrow")); }

double pointerSize(const EditSettings& s) { return s.cursor.size; }
double clickSize(const EditSettings& s) { return s.cursor.clickSize; }

} // namespace

// Which pointer block, clicks hint and shortcut control a take gets depends
// only on what it saved.
TEST(CursorPanel, WhatTheTakeSavedDecidesWhatIsOffered)
{
    RecordingMeta recorded = drawnPointer(1, 1);
    recorded.cursorHidden = false;
    struct Case {
        const char* what;
        RecordingMeta meta;
        bool styles, noClicksHint, keysToggle;
    };
    const Case cases[] = {
        {"the pointer in the picture", recorded, false, false, true},
        {"a drawn pointer, nothing else saved", drawnPointer(0, 0), true, true, false},
        {"a drawn pointer with clicks and keys", drawnPointer(2, 1), true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditSettings edits;
        edits.showKeys = true;
        PanelTake take(2, false, c.meta, edits);
        SidebarFixture f(take.recording());
        f.openOnly("cursor");
        QWidget* p = f.panel("cursor");

        EXPECT_EQ(styleTiles(p).size(), c.styles ? 5u : 0u);
        EXPECT_EQ(shownIn(p, findShown<SwitchRow>(p, "Smooth movement")), c.styles);
        // The pointer's size, when offered, comes before the click's.
        EXPECT_EQ(slidersTitled(p, "Size").size(), c.styles ? 2u : 1u);
        EXPECT_TRUE(pickerOffering(p, "Ripple"));
        EXPECT_TRUE(inRowTitled<ColorWell>(p, "Color"));
        QStringList hints;
        hints << (c.styles ? kSmoothing : kRecorded);
        if (c.noClicksHint)
            hints << kNoClicks;
        if (!c.keysToggle)
            hints << kNoKeys;
        EXPECT_EQ(hintsShown(p), hints);

        SwitchRow* keys = findShown<SwitchRow>(p, "Show shortcuts I pressed");
        EXPECT_EQ(shownIn(p, keys), c.keysToggle);
        if (keys) {
            EXPECT_TRUE(keys->isOn());
            click(keys);
            EXPECT_FALSE(f.s().showKeys);
        }
    }
}

TEST(CursorPanel, ExactlyOneStyleTileIsYellowAndHiddenTakesSizeAndSmoothingAway)
{
    EditSettings edits;
    edits.cursor.size = 2;
    edits.cursor.smooth = false;
    PanelTake take(2, false, drawnPointer(1, 1), edits);
    SidebarFixture f(take.recording());
    f.openOnly("cursor");
    QWidget* p = f.panel("cursor");
    const std::vector<ChoiceTile*> tiles = styleTiles(p);
    ASSERT_EQ(tiles.size(), 5u);
    EXPECT_EQ(rowsOf(tiles),
              (std::vector<QStringList> {{"Arrow", "White arrow", "Dot"}, {"Highlight", "Hidden"}}));
    const auto chosen = [&] { return chosenOf(tiles); };
    EXPECT_EQ(chosen(), std::vector<ChoiceTile*> {tiles[0]});

    const std::pair<int, CursorStyle> picks[] = {
        {4, CursorStyle::hidden}, {2, CursorStyle::dot}, {1, CursorStyle::whiteArrow},
        {4, CursorStyle::hidden}, {3, CursorStyle::ring}, {0, CursorStyle::arrow},
    };
    for (const auto& [index, style] : picks) {
        ChoiceTile* tile = tiles[std::size_t(index)];
        SCOPED_TRACE(tile->text().toStdString());
        const std::size_t steps = f.steps();
        click(tile);
        EXPECT_EQ(f.s().cursor.style, style);
        EXPECT_EQ(f.steps(), steps + 1);
        EXPECT_EQ(chosen(), std::vector<ChoiceTile*> {tile});
        EXPECT_TRUE(sameColor(pixelOf(tile, {tile->width() / 2, 3}), Theme::yellow));
        EXPECT_TRUE(sameColor(pixelOf(tiles[std::size_t(index == 0)], {4, 3}), Theme::raised));

        // Hidden keeps the size and smoothing stored, and they come back as they were.
        const bool drawn = style != CursorStyle::hidden;
        const std::vector<ValueSlider*> sizes = slidersTitled(p, "Size");
        EXPECT_EQ(sizes.size(), drawn ? 2u : 1u) << "the click's size stays";
        SwitchRow* smooth = findShown<SwitchRow>(p, "Smooth movement");
        EXPECT_EQ(shownIn(p, smooth), drawn);
        EXPECT_EQ(hintsShown(p).contains(kSmoothing), drawn);
        if (drawn) {
            EXPECT_EQ(sizes.front()->valueText(), "2.0×");
            EXPECT_FALSE(smooth->isOn());
        }
        EXPECT_EQ(f.s().cursor.size, 2);
        EXPECT_FALSE(f.s().cursor.smooth);
    }
}

TEST(CursorPanel, NoClickEffectTakesColourSizeAndTheNoClicksHintAway)
{
    PanelTake take(2, false, drawnPointer(0, 1));
    SidebarFixture f(take.recording());
    f.openOnly("cursor");
    QWidget* p = f.panel("cursor");
    SegmentedPicker* effect = pickerOffering(p, "Ripple");
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->labels(), (QStringList {"None", "Ripple", "Circle"}));
    EXPECT_EQ(effect->current(), 1);
    const CursorSettings opened = f.s().cursor;

    const std::pair<int, ClickStyle> picks[] = {
        {0, ClickStyle::none}, {2, ClickStyle::circle}, {0, ClickStyle::none}, {1, ClickStyle::ripple}};
    for (const auto& [segment, style] : picks) {
        SCOPED_TRACE(effect->labels()[segment].toStdString());
        clickSegment(effect, segment);
        CursorSettings expected = opened;
        expected.clickStyle = style;
        EXPECT_TRUE(f.s().cursor == expected);
        const bool clicks = style != ClickStyle::none;
        EXPECT_EQ(shownIn(p, inRowTitled<ColorWell>(p, "Color")), clicks);
        EXPECT_EQ(slidersTitled(p, "Size").size(), clicks ? 2u : 1u);
        EXPECT_EQ(hintsShown(p).contains(kNoClicks), clicks);
    }
}

TEST(CursorPanel, SizeSlidersStopAtTheirEndsAndADragIsOneUndoStep)
{
    PanelTake take(2, false, drawnPointer(1, 1));
    SidebarFixture f(take.recording());
    f.openOnly("cursor");
    QWidget* p = f.panel("cursor");
    const std::vector<ValueSlider*> sizes = slidersTitled(p, "Size");
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0]->valueText(), "1.0×");
    EXPECT_EQ(sizes[1]->valueText(), "1.0×");
    checkSliderEnds(f, p,
                    {
                        {"Size", pointerSize, 0, 0.6, "0.6×", 0},
                        {"Size", pointerSize, 1, 3.0, "3.0×", 0},
                        {"Size", clickSize, 0, 0.5, "0.5×", 1},
                        {"Size", clickSize, 1, 2.5, "2.5×", 1},
                    });
}

// The well has no opacity control, yet shows a stored colour's opacity; a
// colour picked there is stored whole, converted to sRGB and opaque.
TEST(CursorPanel, TheClickColourShowsStoredOpacityAndStoresWhatIsPicked)
{
    EditSettings edits;
    edits.cursor.clickColor = {0.9, 0.1, 0.2, 0.4};
    PanelTake take(2, false, drawnPointer(1, 1), edits);
    SidebarFixture f(take.recording());
    f.openOnly("cursor");
    ColorWell* well = inRowTitled<ColorWell>(f.panel("cursor"), "Color");
    ASSERT_TRUE(well);
    EXPECT_NEAR(well->color().redF(), 0.9, 1e-3);
    EXPECT_NEAR(well->color().alphaF(), 0.4, 1e-3);

    struct Pick {
        QColor color;
        RGBA stored;
    };
    const Pick picks[] = {
        {QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.5f), {0.2, 0.4, 0.6, 1}},
        {QColor::fromRgbF(0.7f, 0.3f, 0.1f), {0.7, 0.3, 0.1, 1}},
        {QColor::fromHsvF(0.5f, 1, 1), {0, 1, 1, 1}},
    };
    for (const Pick& pick : picks) {
        SCOPED_TRACE(pick.color.name(QColor::HexArgb).toStdString());
        const std::size_t steps = f.steps();
        well->pick(pick.color);
        const RGBA c = f.s().cursor.clickColor;
        EXPECT_NEAR(c.r, pick.stored.r, 1e-3);
        EXPECT_NEAR(c.g, pick.stored.g, 1e-3);
        EXPECT_NEAR(c.b, pick.stored.b, 1e-3);
        EXPECT_EQ(c.a, pick.stored.a);
        EXPECT_EQ(f.steps(), steps + 1);
        EXPECT_EQ(well->color().alphaF(), 1);
    }
}
