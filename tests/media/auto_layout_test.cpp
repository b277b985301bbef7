// The automatic layout planner: whole plans from hand-made takes, the tidying
// of runs, and the merge with the user's own sections.

#include "media/auto_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

using namespace quorbel;
using namespace quorbel::AutoLayout;

namespace {

struct Expected {
    SectionKind kind;
    double start, end;
};

void expectSections(const std::vector<LayoutSection>& got, const std::vector<Expected>& expected,
                    double tolerance = 1e-9)
{
    ASSERT_EQ(got.size(), expected.size());
    std::set<QUuid> ids;
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].kind, expected[i].kind);
        EXPECT_NEAR(got[i].start, expected[i].start, tolerance);
        EXPECT_NEAR(got[i].end, expected[i].end, tolerance);
        EXPECT_TRUE(got[i].isAuto);
        ids.insert(got[i].id);
    }
    EXPECT_EQ(ids.size(), got.size());
}

Input talking(double start, double end, std::vector<Span> speech)
{
    Input in;
    in.start = start;
    in.end = end;
    in.speech = std::move(speech);
    return in;
}

LayoutSection section(SectionKind kind, double start, double end, bool isAuto)
{
    LayoutSection s;
    s.kind = kind;
    s.start = start;
    s.end = end;
    s.isAuto = isAuto;
    return s;
}

constexpr auto cam = SectionKind::cameraOnly;
constexpr auto split = SectionKind::split;
constexpr auto screen = SectionKind::screenOnly;

} // namespace

TEST(AutoLayout, PlansFromSpeechAndWhatHappensOnScreen)
{
    const std::vector<Span> allTalk = {{0, 40}};
    Input clicksTalking = talking(0, 20, {{0, 20}});
    clicksTalking.clicks = {{10, 0.5, 0.5}, {10.2, 0.5, 0.5}, {10.4, 0.5, 0.5}};
    Input clicksSilent = clicksTalking;
    clicksSilent.speech.clear();
    Input edgeClick = clicksSilent;
    edgeClick.clicks[1].y = 0.02;
    Input edgeClick2 = clicksSilent;
    edgeClick2.clicks[1].y = 0.98;
    Input typing = talking(0, 20, {{0, 20}});
    typing.typing = {10};
    Input typingLate = talking(0, 15, {{0, 15}}); // a key in the last half second counts for nothing
    typingLate.typing = {14.6};
    Input pause = talking(0, 40, {{0, 11.62}, {11.88, 40}});
    Input clamped = talking(0, INFINITY, allTalk);
    Input backwards = talking(NAN, 40, allTalk);

    struct Case {
        std::string name;
        Input input;
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {"2.9 s is too short", talking(0, 2.9, {{0, 2.9}}), {}},
        {"3 s is planned", talking(0, 3, {{0, 3}}), {{cam, 0, 3}}},
        {"silent and untouched", talking(0, 40, {}), {}},
        {"talking for 40 s to a still screen", talking(0, 40, allTalk), {{cam, 0, 12}, {split, 12, 27}, {cam, 27, 40}}},
        {"a pause in speech takes the boundary", pause, {{cam, 0, 11.85}, {split, 11.85, 27}, {cam, 27, 40}}},
        {"typing makes the screen", typing, {{cam, 0, 9}, {screen, 9, 11}, {cam, 11, 20}}},
        {"typing at the very end is not counted", typingLate, {{cam, 0, 15}}},
        {"three clicks while talking: the bubble", clicksTalking, {{cam, 0, 8.5}, {cam, 12, 20}}},
        {"three clicks while silent: the screen", clicksSilent, {{screen, 9, 11.5}}},
        {"a click at the top edge counts for nothing", edgeClick, {}},
        {"a click at the bottom edge counts for nothing", edgeClick2, {}},
        {"an endless stretch plans nothing", clamped, {}},
        {"a stretch without a start plans nothing", backwards, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSections(plan(c.input), c.expected, 1e-6);
    }
}

TEST(AutoLayout, BusyScreenPointerTravelAndZoomsDecideBetweenCameraAndSplit)
{
    // 10 s of talk; something happens around 5 s only.
    Input busy = talking(0, 10, {{0, 10}});
    busy.activity = ScreenActivity {0.25, std::vector<double>(40, 0.0)};
    busy.activity->changes[20] = 0.02; // at 5.0 s
    busy.activity->changes[21] = 0.02;
    Input still = busy;
    still.activity->changes[20] = still.activity->changes[21] = 0.012; // not more than the threshold
    Input travel = talking(0, 10, {{0, 10}});
    for (int i = 0; i <= 40; ++i)
        travel.cursor.push_back({i * 0.25, i >= 18 && i <= 22 && i % 2 == 0 ? 0.7 : 0.5, 0.5});
    Input zoomed = talking(0, 10, {{0, 10}});
    ZoomSegment z;
    z.start = 4;
    z.end = 6.5;
    zoomed.zooms = {z};

    expectSections(plan(busy), {{cam, 0, 4}, {split, 4, 6.5}, {cam, 6.5, 10}});
    expectSections(plan(still), {{cam, 0, 10}});
    expectSections(plan(travel), {{cam, 0, 3.5}, {split, 3.5, 6.5}, {cam, 6.5, 10}});
    // The zoom's bins are the bubble; between first and last event (the zoom's
    // own start and end) nothing is left to be side by side.
    expectSections(plan(zoomed), {{cam, 0, 4}, {cam, 6.5, 10}});
}

TEST(AutoLayout, ShortRunsFoldIntoTheirNeighbours)
{
    using S = Shot;
    struct Case {
        std::string name;
        std::vector<AutoLayout::Run> runs, expected;
    };
    const Case cases[] = {
        {"2 s of camera between 5 s and 8 s of bubble",
         {{S::bubble, 20}, {S::camera, 8}, {S::bubble, 32}},
         {{S::bubble, 60}}},
        {"1.75 s of screen goes to the nearer shot",
         {{S::split, 16}, {S::screen, 7}, {S::bubble, 16}},
         {{S::split, 16}, {S::bubble, 23}}},
        {"at equal distance to the longer neighbour",
         {{S::split, 20}, {S::bubble, 6}, {S::screen, 32}},
         {{S::split, 20}, {S::screen, 38}}},
        {"at equal distance and length to the earlier one",
         {{S::split, 20}, {S::bubble, 6}, {S::screen, 20}},
         {{S::split, 26}, {S::screen, 20}}},
        {"the shortest first: the first run gives to the second",
         {{S::camera, 8}, {S::split, 9}, {S::bubble, 40}},
         {{S::split, 17}, {S::bubble, 40}}},
        {"the last run gives to the one before", {{S::bubble, 40}, {S::screen, 7}}, {{S::bubble, 47}}},
        {"one short run alone stays", {{S::camera, 3}}, {{S::camera, 3}}},
        {"2.5 s of camera and 2 s of screen are not short",
         {{S::camera, 10}, {S::screen, 8}, {S::bubble, 8}},
         {{S::camera, 10}, {S::screen, 8}, {S::bubble, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folded(c.runs), c.expected);
    }
}

TEST(AutoLayout, LongCameraRunsBreakIntoCameraAndSplitPieces)
{
    using S = Shot;
    EXPECT_EQ(brokenUp({{S::camera, 160}}), (std::vector<AutoLayout::Run> {{S::camera, 48}, {S::split, 60}, {S::camera, 52}}));
    EXPECT_EQ(brokenUp({{S::camera, 73}}), (std::vector<AutoLayout::Run> {{S::camera, 48}, {S::split, 25}}));
    EXPECT_EQ(brokenUp({{S::camera, 72}}), (std::vector<AutoLayout::Run> {{S::camera, 72}}));
    // A split piece meeting a split run joins it.
    EXPECT_EQ(brokenUp({{S::camera, 100}, {S::split, 20}}),
              (std::vector<AutoLayout::Run> {{S::camera, 48}, {S::split, 72}}));
    EXPECT_EQ(shotFromRaw(3), Shot::screen);
    EXPECT_EQ(shotFromRaw(4), std::nullopt);
    EXPECT_EQ(shotFromRaw(-1), std::nullopt);
}

TEST(AutoLayout, MergeKeepsTheUsersSectionsAndCutsAroundThem)
{
    const auto user = section(split, 10, 20, false);
    const auto oldAuto = section(screen, 50, 60, true);
    struct Case {
        std::string name;
        std::vector<LayoutSection> automatic, current;
        std::vector<std::tuple<SectionKind, double, double, bool>> expected;
    };
    const Case cases[] = {
        {"cut around a user's section",
         {section(cam, 5, 30, true)},
         {user, oldAuto},
         {{cam, 5, 10, true}, {split, 10, 20, false}, {cam, 20, 30, true}}},
        {"a piece under 1 s is dropped",
         {section(cam, 5, 30, true)},
         {section(split, 10, 29.5, false)},
         {{cam, 5, 10, true}, {split, 10, 29.5, false}}},
        {"pieces touching a section of the same kind are dropped",
         {section(cam, 5, 30, true)},
         {section(cam, 10, 20, false)},
         {{cam, 10, 20, false}}},
        {"earlier automatic sections vanish", {}, {oldAuto, user}, {{split, 10, 20, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = merge(c.automatic, c.current);
        ASSERT_EQ(out.size(), c.expected.size());
        for (size_t i = 0; i < out.size(); ++i) {
            const auto& [kind, start, end, isAuto] = c.expected[i];
            EXPECT_EQ(out[i].kind, kind);
            EXPECT_DOUBLE_EQ(out[i].start, start);
            EXPECT_DOUBLE_EQ(out[i].end, end);
            EXPECT_EQ(out[i].isAuto, isAuto);
            // The user's sections are kept as they are; every automatic piece is new.
            const auto same = [&](const LayoutSection& s) { return s.id == out[i].id; };
            EXPECT_EQ(std::any_of(c.current.begin(), c.current.end(), same), !isAuto);
            EXPECT_FALSE(std::any_of(c.automatic.begin(), c.automatic.end(), same));
        }
    }
}

TEST(AutoLayout, CountsAndPointerPaths)
{
    const std::vector<double> times = {1, 2, 2, 3, 5};
    EXPECT_EQ(count(times, 2, 2), 2);
    EXPECT_EQ(count(times, 1.5, 4), 3);
    EXPECT_EQ(count(times, 6, 9), 0);
    EXPECT_EQ(count({}, 0, 9), 0);
    const std::vector<CursorSample> path = {{0, 0, 0}, {1, 0.3, 0.4}, {2, 0.3, 0.4}, {3, 0.3, 0.0}};
    EXPECT_DOUBLE_EQ(pathLength(path, 0, 3), 0.9);
    EXPECT_DOUBLE_EQ(pathLength(path, 0.5, 3), 0.4); // from the first sample at or after 0.5
    EXPECT_DOUBLE_EQ(pathLength(path, 0, 2.5), 0.5);
    EXPECT_DOUBLE_EQ(pathLength(path, 4, 9), 0);
}
