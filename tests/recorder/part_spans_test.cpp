// Moving logged host-clock times onto the joined screen timeline.
#include "recording/part_spans.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorbel::test {
namespace {

struct Moved {
    double t;
    std::optional<double> expected;
};

void expectMoves(const std::vector<PartSpan>& spans, const std::vector<Moved>& cases)
{
    for (const auto& c : cases) {
        const auto got = screenTime(c.t, spans);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.t;
        if (got) {
            EXPECT_NEAR(*got, *c.expected, 1e-9) << c.t;
        }
    }
}

TEST(PartSpans, PausedTakeMovesEventsOntoTheJoinedTimeline)
{
    const auto spans = joinedSpans({1000.0, 1020.0}, {10.0, 5.0});
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[1].offset, 10.0);
    expectMoves(spans, {
                           {1005.0, 5.0},
                           {1010.03, 10.03},       // just past part 1's end: kept
                           {1012.0, std::nullopt}, // inside the pause
                           {1019.97, 10.0},        // just before part 2: pinned to its start
                           {1022.5, 12.5},
                           {1026.0, std::nullopt}, // after the end
                           {999.0, std::nullopt},  // before everything
                       });
}

TEST(PartSpans, SingleSpanRunsOnWithoutEnd)
{
    expectMoves(singleSpan(1000.0), {{999.97, 0.0}, {999.9, std::nullopt}, {1500.0, 500.0}});
    // A screen that never started: the raw host times.
    expectMoves(singleSpan(std::nullopt), {{12.5, 12.5}});
}

TEST(PartSpans, SpansPairStartsWithLengthsAndSkipPartsTheJoinLeftOut)
{
    // More lengths than starts: as many spans as the shorter list.
    EXPECT_EQ(joinedSpans({1000.0}, {10.0, 5.0}).size(), 1u);
    // Part 2 had no video: it takes no room, its events are dropped, part 3
    // follows part 1 directly.
    const auto spans = joinedSpans({1000.0, 1020.0, 1040.0}, {10.0, std::nullopt, 4.0});
    ASSERT_EQ(spans.size(), 2u);
    expectMoves(spans, {{1022.0, std::nullopt}, {1041.0, 11.0}});
}

} // namespace
} // namespace quorbel::test
