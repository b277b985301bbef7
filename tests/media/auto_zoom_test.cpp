// The automatic zoom planner on hand-made records: each row gives the clicks,
// pointer samples and typing of a take and the zooms it must get.

#include "media/auto_zoom.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace quorbel;

namespace {

struct Zoom {
    double start, end, scale, cx, cy;
};

struct Case {
    std::string name;
    std::vector<ClickEvent> clicks;
    std::vector<CursorSample> cursor;
    std::vector<double> typing;
    double duration;
    std::vector<Zoom> expected;
};

// Pointer samples every `every` seconds from `from` to `to`, resting at (x, y).
std::vector<CursorSample> resting(double from, double to, double every, double x, double y)
{
    std::vector<CursorSample> out;
    for (int i = 0; from + i * every <= to + 1e-9; ++i)
        out.push_back({from + i * every, x, y});
    return out;
}

void expectPlan(const Case& c)
{
    SCOPED_TRACE(c.name);
    const auto zooms = AutoZoom::plan(c.clicks, c.cursor, c.typing, c.duration);
    ASSERT_EQ(zooms.size(), c.expected.size());
    std::set<QUuid> ids;
    for (size_t i = 0; i < zooms.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(zooms[i].start, c.expected[i].start, 1e-9);
        EXPECT_NEAR(zooms[i].end, c.expected[i].end, 1e-9);
        EXPECT_NEAR(zooms[i].scale, c.expected[i].scale, 1e-9);
        EXPECT_NEAR(zooms[i].centerX, c.expected[i].cx, 1e-9);
        EXPECT_NEAR(zooms[i].centerY, c.expected[i].cy, 1e-9);
        EXPECT_TRUE(zooms[i].followCursor);
        EXPECT_FALSE(zooms[i].path.has_value());
        ids.insert(zooms[i].id);
        if (i > 0) {
            EXPECT_GE(zooms[i].start, zooms[i - 1].end); // never overlapping
        }
    }
    EXPECT_EQ(ids.size(), zooms.size());
}

} // namespace

TEST(AutoZoom, ClicksGiveZoomsByTheirRules)
{
    const std::vector<CursorSample> wandering = {{0, 0.1, 0.1}, {3, 0.9, 0.9}, {6, 0.1, 0.9}};
    const Case cases[] = {
        {"nothing done: no zooms whatever the pointer did", {}, wandering, {}, 10, {}},
        {"a click at the bottom edge", {{5, 0.5, 0.98}}, {}, {}, 10, {}},
        {"a click at the top edge", {{5, 0.5, 0.02}}, {}, {}, 10, {}},
        {"a double click counts once", {{5, 0.5, 0.5}, {5.2, 0.5, 0.5}}, {}, {}, 20, {{4.4, 6.6, 1.8, 0.5, 0.5}}},
        {"two clicks 0.5 s apart are two events of one zone", {{5, 0.5, 0.5}, {5.5, 0.5, 0.5}}, {}, {}, 20,
         {{4.4, 7.1, 1.8, 0.5, 0.5}}},
        {"a lone click right before a click elsewhere is passed by", {{5, 0.2, 0.5}, {6, 0.8, 0.5}}, {}, {}, 20,
         {{5.4, 7.6, 1.8, 0.8, 0.5}}},
        {"1.5 s apart both zoom, the second from the first's end", {{5, 0.2, 0.5}, {6.5, 0.8, 0.5}}, {}, {}, 20,
         {{4.4, 6.6, 1.8, 0.2, 0.5}, {6.6, 8.1, 1.8, 0.8, 0.5}}},
        {"clicks 0.2 apart share one zoom, scale capped", {{5, 0.4, 0.5}, {7, 0.6, 0.5}}, {}, {}, 20,
         {{4.4, 8.6, 1.8, 0.5, 0.5}}},
        {"clicks 0.35 apart share one zoom, scale 1 / 0.65", {{5, 0.3, 0.5}, {7, 0.65, 0.5}}, {}, {}, 20,
         {{4.4, 8.6, 1 / 0.65, 0.475, 0.5}}},
        {"clicks 0.5 apart do not fit one zoom", {{5, 0.3, 0.5}, {7, 0.8, 0.5}}, {}, {}, 20,
         {{4.4, 6.6, 1.8, 0.3, 0.5}, {6.6, 8.6, 1.8, 0.8, 0.5}}},
        {"clicks farther apart than 3.5 s", {{5, 0.5, 0.5}, {8.6, 0.5, 0.5}}, {}, {}, 20,
         {{4.4, 6.6, 1.8, 0.5, 0.5}, {8.0, 10.2, 1.8, 0.5, 0.5}}},
        {"a later zoom left shorter than 1 s is dropped", {{5, 0.2, 0.5}, {7, 0.8, 0.5}}, {}, {}, 7.5,
         {{4.4, 6.6, 1.8, 0.2, 0.5}}},
        {"a lone click at 0.3 s starts at 0", {{0.3, 0.5, 0.5}}, {}, {}, 10, {{0, 1.9, 1.8, 0.5, 0.5}}},
        {"the pointer resting near the click holds the zoom", {{0.3, 0.5, 0.5}}, resting(0, 4, 0.5, 0.52, 0.48),
         {}, 10, {{0, 4, 1.8, 0.5, 0.5}}},
        {"held at most 5 s past the tail", {{0.3, 0.5, 0.5}}, resting(0, 20, 0.5, 0.5, 0.5), {}, 30,
         {{0, 6.5, 1.8, 0.5, 0.5}}},
        {"the pointer leaving the view ends the hold",
         {{0.3, 0.5, 0.5}},
         {{2, 0.5, 0.5}, {2.5, 0.5, 0.5}, {3, 0.9, 0.5}, {3.5, 0.5, 0.5}},
         {},
         10,
         {{0, 2.5, 1.8, 0.5, 0.5}}},
        {"the end of the take cuts the tail", {{9.5, 0.5, 0.5}}, {}, {}, 10, {{8.9, 10, 1.8, 0.5, 0.5}}},
    };
    for (const Case& c : cases)
        expectPlan(c);
}

TEST(AutoZoom, TypingBurstsZoomWhereTheUserClickedOrPointed)
{
    const std::vector<double> four = {10, 10.5, 11, 11.5};
    const std::vector<CursorSample> pointer = {{0, 0.3, 0.4}, {20, 0.9, 0.9}};
    const Case cases[] = {
        {"three keys give no zoom", {}, pointer, {10, 10.5, 11}, 30, {}},
        {"four keys within 1.2 s: one burst at the pointer", {}, pointer, four, 30, {{9.4, 13.1, 1.8, 0.3, 0.4}}},
        {"keys in any order", {}, pointer, {11.5, 10, 11, 10.5}, 30, {{9.4, 13.1, 1.8, 0.3, 0.4}}},
        {"a gap over 1.2 s splits the keys", {}, pointer, {10, 10.5, 11, 12.3}, 30, {}},
        {"placed at the last click before it", {{2, 0.2, 0.2}, {8, 0.7, 0.6}}, pointer, four, 30,
         {{1.4, 3.6, 1.8, 0.2, 0.2}, {7.4, 13.1, 1.8, 0.7, 0.6}}},
        {"an edge click is passed over for the pointer", {{8, 0.7, 0.99}}, pointer, four, 30,
         {{9.4, 13.1, 1.8, 0.3, 0.4}}},
        {"a click 20 s before is too old", {{-10, 0.7, 0.6}}, pointer, four, 30, {{9.4, 13.1, 1.8, 0.3, 0.4}}},
        {"no click and no pointer before: no zoom", {}, {{10.5, 0.5, 0.5}}, four, 30, {}},
    };
    for (const Case& c : cases)
        expectPlan(c);
}
