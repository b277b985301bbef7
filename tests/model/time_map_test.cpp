#include "model/edit_settings.h"
#include "model/time_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace quorbel;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

EditSettings doc(double trimStart, std::optional<double> trimEnd, std::vector<std::pair<double, double>> cuts)
{
    EditSettings s;
    s.trimStart = trimStart;
    s.trimEnd = trimEnd;
    for (auto [a, b] : cuts) {
        CutRange c;
        c.start = a;
        c.end = b;
        s.cuts.push_back(c);
    }
    return s;
}

} // namespace

TEST(KeptSpans, TrimsAndCuts)
{
    struct Case {
        const char* name;
        EditSettings settings;
        double duration;
        std::vector<Span> want;
    };
    const std::vector<Case> cases {
        {"whole take", doc(0, {}, {}), 10, {{0, 10}}},
        {"take of 0.05 s", doc(0, {}, {}), 0.05, {}},
        {"take of 0.06 s", doc(0, {}, {}), 0.06, {{0, 0.06}}},
        {"trims and a cut", doc(2, 8, {{4, 5}}), 10, {{2, 4}, {5, 8}}},
        {"start trim beyond end trim", doc(9, 3, {}), 10, {}},
        {"negative start trim, end trim past the take", doc(-1, 12, {}), 10, {{0, 10}}},
        {"start trim past the take", doc(12, {}, {}), 10, {}},
        {"cut at the front", doc(0, {}, {{0, 3}}), 10, {{3, 10}}},
        {"cut at the tail", doc(0, {}, {{7, 10}}), 10, {{0, 7}}},
        {"cut inside splits", doc(0, {}, {{4, 6}}), 10, {{0, 4}, {6, 10}}},
        {"overlapping cuts", doc(0, {}, {{3, 6}, {5, 8}}), 10, {{0, 3}, {8, 10}}},
        {"overlapping cuts reversed", doc(0, {}, {{5, 8}, {3, 6}}), 10, {{0, 3}, {8, 10}}},
        {"nested cuts", doc(0, {}, {{2, 9}, {4, 5}}), 10, {{0, 2}, {9, 10}}},
        {"piece of 0.05 s dropped", doc(0, {}, {{0, 4.95}}), 5, {}},
        {"piece of 0.06 s kept", doc(0, {}, {{0, 4.94}}), 5, {{4.94, 5}}},
        {"small piece between cuts", doc(0, {}, {{1, 5}, {5.04, 8}}), 10, {{0, 1}, {8, 10}}},
        {"cut outside the trim", doc(2, 8, {{0, 1}, {9, 12}}), 10, {{2, 8}}},
        {"cut over the whole take", doc(0, {}, {{-5, 50}}), 10, {}},
        // Damaged documents: nothing overlaps, nothing is NaN.
        {"cut that runs backwards removes nothing", doc(0, {}, {{6, 3}}), 10, {{0, 10}}},
        {"cut with NaN ends removes nothing", doc(0, {}, {{kNaN, 3}, {4, kNaN}}), 10, {{0, 10}}},
        {"NaN trims", doc(kNaN, kNaN, {}), 10, {{0, 10}}},
        {"infinite trims", doc(-kInf, kInf, {{-kInf, 2}}), 10, {{2, 10}}},
        {"NaN duration", doc(0, {}, {}), kNaN, {}},
        {"infinite duration", doc(0, {}, {}), kInf, {}},
        {"negative duration", doc(0, {}, {}), -3, {}},
    };
    for (const Case& c : cases) {
        const auto got = keptSpans(c.settings, c.duration);
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got[i].start, c.want[i].start) << c.name;
            EXPECT_DOUBLE_EQ(got[i].end, c.want[i].end) << c.name;
        }
    }
}

TEST(TimeMap, MapsOutputTimeAcrossSpanEnds)
{
    const TimeMap map(keptSpans(doc(2, 8, {{4, 5}}), 10));
    struct Case {
        double t;
        double source;
    };
    const std::vector<Case> cases {
        {2.0, 5.0}, {1.999, 3.999}, {6, 8}, {100, 8}, {0, 2}, {-1, 2}, {4.5, 7.5}, {5.0, 8}, {4.999, 7.999},
        {kNaN, 8}, {kInf, 8}, {-kInf, 2},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(map.source(c.t), c.source, 1e-12) << c.t;
}

TEST(TimeMap, WithoutSpansTimeIsItsOwnSource)
{
    const TimeMap map;
    EXPECT_EQ(map.source(3.25), 3.25);
    EXPECT_EQ(map.source(-2), -2);
}

TEST(TimeMap, BinarySearchAgreesWithAWalkOverManySpans)
{
    std::vector<Span> spans;
    for (int i = 0; i < 500; ++i)
        spans.push_back({i * 1.0, i * 1.0 + 0.3 + (i % 7) * 0.1});
    const TimeMap map(spans);
    const auto walk = [&](double t) {
        double a = 0;
        for (const Span& s : spans) {
            if (t < a + (s.end - s.start))
                return s.start + std::max(0.0, t - a);
            a += s.end - s.start;
        }
        return spans.back().end;
    };
    double a = 0;
    for (const Span& s : spans) {
        for (double off : {-1e-9, 0.0, 1e-9, 0.1})
            EXPECT_EQ(map.source(a + off), walk(a + off)) << a + off;
        a += s.end - s.start;
    }
    EXPECT_EQ(map.source(a), spans.back().end);
}

TEST(TimeMap, SpansRunningBackwardsStillMapLikeTheWalk)
{
    // Ends 2, 1, 3 on the output timeline: not sorted, so no bisection.
    const TimeMap map({{0, 2}, {5, 4}, {10, 12}});
    EXPECT_DOUBLE_EQ(map.source(1.5), 1.5);
    EXPECT_DOUBLE_EQ(map.source(2.5), 11.5);
    EXPECT_DOUBLE_EQ(map.source(3.5), 12);
}

// The kept spans are worked out in one sweep over the sorted cuts; they must
// be what taking the cuts out one by one from every piece gives, for cut lists
// of every shape: overlapping, nested, equal starts, touching, outside the
// take, empty, infinite.
TEST(KeptSpans, OneSweepAgreesWithCuttingEveryPiece)
{
    const auto reference = [](const EditSettings& s, double d) {
        // Taking each cut (in order of start) out of every piece there is.
        const double start = std::max(0.0, std::min(s.trimStart, d));
        const double end = std::max(start, std::min(d, s.trimEnd.value_or(d)));
        std::vector<Span> cuts;
        for (const CutRange& c : s.cuts)
            if (!std::isnan(c.start) && !std::isnan(c.end) && c.end >= c.start)
                cuts.push_back({c.start, c.end});
        std::stable_sort(cuts.begin(), cuts.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
        std::vector<Span> spans {{start, end}};
        for (const Span& cut : cuts) {
            std::vector<Span> next;
            for (const Span& p : spans) {
                if (p.start >= cut.end || cut.start >= p.end) {
                    next.push_back(p);
                    continue;
                }
                if (cut.start > p.start)
                    next.push_back({p.start, cut.start});
                if (p.end > cut.end)
                    next.push_back({cut.end, p.end});
            }
            spans = std::move(next);
        }
        std::erase_if(spans, [](const Span& p) { return !(p.end - p.start > minKeptSpan); });
        return spans;
    };
    std::uint64_t seed = 12345;
    const auto uniform = [&](double lo, double hi) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return lo + (hi - lo) * double(seed >> 11) / double(1ull << 53);
    };
    for (int round = 0; round < 400; ++round) {
        const double d = 20;
        std::vector<std::pair<double, double>> cuts;
        const int n = static_cast<int>(uniform(0, 40));
        for (int i = 0; i < n; ++i) {
            // Whole seconds often, so that starts and ends meet exactly.
            double a = uniform(-3, 23), b = a + uniform(-0.5, 6);
            if (round % 2 == 0) {
                a = std::round(a);
                b = std::round(b);
            }
            cuts.emplace_back(a, b);
        }
        if (round % 7 == 0)
            cuts.emplace_back(-kInf, uniform(0, 5));
        if (round % 11 == 0)
            cuts.emplace_back(uniform(15, 20), kInf);
        if (round % 5 == 0)
            cuts.emplace_back(kNaN, 3);
        const EditSettings s = doc(round % 3 == 0 ? uniform(0, 4) : 0,
                                   round % 4 == 0 ? std::optional<double>(uniform(14, 22)) : std::nullopt, cuts);
        EXPECT_EQ(keptSpans(s, d), reference(s, d)) << "round " << round;
    }

    // A hundred thousand cuts, every other tenth of a second.
    std::vector<std::pair<double, double>> many;
    for (int i = 0; i < 100000; ++i)
        many.emplace_back(i * 0.2 + 0.1, i * 0.2 + 0.2);
    std::reverse(many.begin(), many.end());
    const auto kept = keptSpans(doc(0, {}, many), 100000 * 0.2);
    ASSERT_EQ(kept.size(), 100000u);
    EXPECT_EQ(kept.front(), (Span {0, 0.1}));
    EXPECT_NEAR(kept.back().start, 99999 * 0.2, 1e-9);
    EXPECT_NEAR(kept.back().end, 99999 * 0.2 + 0.1, 1e-9);
}
