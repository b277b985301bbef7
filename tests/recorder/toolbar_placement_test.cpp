// Where the toolbar opens per display, and how a drag's end keeps its
// capsule on screen.
#include "recorder/recorder_fixture.h"
#include "model/json_support.h"
#include "recording/toolbar_placement.h"

namespace quorbel::test {
namespace {

using ToolbarPlacement::ScreenArea;

// One 1920 × 1080 screen with a 40-point panel at its bottom.
const std::vector<ScreenArea> oneScreen {{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1040)}};

TEST(ToolbarPlacement, SavedOriginIsReadOnlyWhenItIsTwoNumbersOnAScreen)
{
    RecorderHome home;
    QSettings settings;
    const QSizeF panel(600, 64);
    struct Case {
        const char* what;
        QVariant stored;
        std::optional<QPointF> expected;
    };
    const std::vector<Case> cases = {
        {"nothing stored", QVariant(), std::nullopt},
        {"one number", QVariantList {10.0}, std::nullopt},
        {"three numbers", QVariantList {10.0, 20.0, 30.0}, std::nullopt},
        {"a text", QStringLiteral("abc"), std::nullopt},
        {"a text among numbers", QVariantList {10.0, QStringLiteral("abc")}, std::nullopt},
        {"as written this run", QVariantList {100.0, 200.0}, QPointF(100, 200)},
        // A list written in one run reads back as texts in the next.
        {"as read in the next run", QStringList {"100.5", "200"}, QPointF(100.5, 200)},
        // The centre (1860, 532) is inside; the right edge sticks out: kept.
        {"edge off screen", QVariantList {1560.0, 500.0}, QPointF(1560, 500)},
        // The centre lies below the visible frame (a display now gone).
        {"centre off every screen", QVariantList {100.0, 1030.0}, std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.stored.isValid())
            settings.setValue("toolbar.origin.7", c.stored);
        else
            settings.remove("toolbar.origin.7");
        const auto got = ToolbarPlacement::saved(7, panel, oneScreen);
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.what;
        if (got && c.expected) {
            EXPECT_EQ(*got, *c.expected) << c.what;
        }
    }
}

TEST(ToolbarPlacement, ClampKeepsTheCapsuleSixPointsInsideTheNearestScreen)
{
    const QSizeF pill(420, 44); // inside a 600 × 64 panel: 90 and 10 of transparent border
    const std::vector<ScreenArea> twoScreens {{QRectF(0, 0, 960, 1080), QRectF(0, 0, 960, 1080)},
                                              {QRectF(1000, 0, 960, 1080), QRectF(1000, 0, 960, 1080)}};
    struct Case {
        const char* what;
        QPointF origin;
        QSizeF pill;
        const std::vector<ScreenArea>* screens;
        QPointF expected;
    };
    const std::vector<Case> cases = {
        {"inside: unchanged", {300, 400}, pill, &oneScreen, {300, 400}},
        {"84 past the left edge at most", {-300, 400}, pill, &oneScreen, {-84, 400}},
        {"84 past the right edge at most", {1700, 400}, pill, &oneScreen, {1404, 400}},
        {"4 past the top at most", {300, -60}, pill, &oneScreen, {300, -4}},
        {"above the panel at the bottom", {300, 1060}, pill, &oneScreen, {300, 980}},
        {"pill unknown: the whole panel", {-300, -300}, QSizeF(), &oneScreen, {6, 6}},
        {"between screens: the nearer", {686, 400}, pill, &twoScreens, {916, 400}},
        {"between screens, equal: the first", {680, 400}, pill, &twoScreens, {444, 400}},
        {"off every screen below", {300, 2000}, pill, &oneScreen, {300, 980}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToolbarPlacement::clamped(QRectF(c.origin, QSizeF(600, 64)), c.pill, *c.screens), c.expected)
            << c.what;
    // A visible frame too small for both bounds: the highest wins.
    const std::vector<ScreenArea> tiny {{QRectF(0, 0, 300, 300), QRectF(0, 0, 300, 300)}};
    EXPECT_EQ(ToolbarPlacement::clamped(QRectF(0, 0, 600, 64), pill, tiny), QPointF(300 - 6 - 90 - 420, 0));
}

TEST(ToolbarPlacement, SaveWritesTheDisplaysEntryEveryTime)
{
    RecorderHome home;
    ToolbarPlacement::save(QPointF(12, 34), 99);
    ToolbarPlacement::save(QPointF(12, 34), 99);
    const auto read = ToolbarPlacement::saved(99, QSizeF(600, 64), oneScreen);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, QPointF(12, 34));
    QSettings().sync();
    const auto conf = home.home().home() / ".config" / "Quorbel" / "Quorbel.conf";
    const auto text = QString::fromStdString(readFile(conf).value_or(""));
    EXPECT_TRUE(text.contains("toolbar.origin.99=12, 34")) << text.toStdString();
}

} // namespace
} // namespace quorbel::test
