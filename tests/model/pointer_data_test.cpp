#include "model/pointer_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorbel;

namespace {

RecordingMeta metaWith(std::vector<CursorSample> cursor, std::vector<ClickEvent> clicks = {},
                       std::vector<KeyPress> keys = {}, bool hidden = true)
{
    RecordingMeta m;
    m.cursor = std::move(cursor);
    m.clicks = std::move(clicks);
    m.keys = std::move(keys);
    m.cursorHidden = hidden;
    return m;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(PointerData, EmptyRecordHasNoTracksAndNoAnswers)
{
    const PointerData p(metaWith({}, {}, {}, true));
    EXPECT_TRUE(p.raw.empty());
    EXPECT_TRUE(p.smooth.empty());
    EXPECT_TRUE(p.follow.empty());
    EXPECT_TRUE(p.pan.empty());
    EXPECT_FALSE(p.drawsCursor);
    EXPECT_FALSE(PointerData::interpolate(p.smooth, 0));
    EXPECT_FALSE(p.panPosition(0));
    EXPECT_EQ(p.key(0), nullptr);
}

TEST(PointerData, DrawsCursorOnlyWhenHiddenAndSampled)
{
    EXPECT_TRUE(PointerData(metaWith({{0, 0.5, 0.5}}, {}, {}, true)).drawsCursor);
    EXPECT_FALSE(PointerData(metaWith({{0, 0.5, 0.5}}, {}, {}, false)).drawsCursor);
}

TEST(PointerData, TwoSamplesAreLeftUnsmoothed)
{
    const PointerData p(metaWith({{0, 0.1, 0.2}, {0.5, 0.9, 0.8}}));
    EXPECT_EQ(p.smooth, p.raw);
    EXPECT_EQ(p.follow, p.raw);
    EXPECT_EQ(p.pan, p.raw);
}

TEST(PointerData, SortsStablyBeforeSmoothing)
{
    const PointerData p(metaWith({{2, 0.2, 0.2}, {1, 0.1, 0.1}, {1, 0.5, 0.5}}, {{3, 0.3, 0.3}, {1, 0.7, 0.7}, {1, 0.6, 0.6}}));
    const std::vector<CursorSample> raw {{1, 0.1, 0.1}, {1, 0.5, 0.5}, {2, 0.2, 0.2}};
    EXPECT_EQ(p.raw, raw);
    ASSERT_EQ(p.clicks.size(), 3u);
    EXPECT_EQ(p.clicks[0].x, 0.7);
    EXPECT_EQ(p.clicks[1].x, 0.6);
    EXPECT_EQ(p.clicks[2].x, 0.3);
    // Smoothed tracks keep the raw times.
    for (std::size_t i = 0; i < raw.size(); ++i)
        EXPECT_EQ(p.pan[i].t, raw[i].t);
}

TEST(PointerData, EqualTimesSmoothWithAMillisecondGap)
{
    const PointerData p(metaWith({{1, 0, 0}, {1, 1, 2}, {1, 0, 0}}));
    const double a = 1 - std::exp(-0.001 / 0.08);
    // Forward: f0 = 0, f1 = a, f2 = a(1 − a); backward from b2 = f2.
    const double f1 = a, f2 = a * (1 - a);
    const double b1 = f2 + a * (f1 - f2);
    const double b0 = b1 + a * (0 - b1);
    ASSERT_EQ(p.smooth.size(), 3u);
    EXPECT_NEAR(p.smooth[2].x, f2, 1e-15);
    EXPECT_NEAR(p.smooth[1].x, b1, 1e-15);
    EXPECT_NEAR(p.smooth[0].x, b0, 1e-15);
    EXPECT_NEAR(p.smooth[1].y, 2 * b1, 1e-15);
}

TEST(PointerData, SmoothingIsZeroPhaseAndSlowerTracksSpreadMore)
{
    // A one-sample blip at 60 samples a second: the forward-backward filter
    // answers symmetrically around it, and a longer time constant spreads it wider.
    std::vector<CursorSample> track;
    const int c = 1000;
    for (int i = 0; i <= 2 * c; ++i)
        track.push_back({i / 60.0, i == c ? 1.0 : 0.0, 0.5});
    const PointerData p(metaWith(track));
    for (int k = 1; k < 60; ++k) {
        EXPECT_NEAR(p.smooth[c - k].x, p.smooth[c + k].x, 1e-12) << k;
        EXPECT_NEAR(p.pan[c - k].x, p.pan[c + k].x, 1e-12) << k;
    }
    EXPECT_GT(p.smooth[c].x, p.follow[c].x);
    EXPECT_GT(p.follow[c].x, p.pan[c].x);
    EXPECT_LT(p.smooth[c + 30].x, p.pan[c + 30].x);
    for (const auto& s : p.pan)
        EXPECT_DOUBLE_EQ(s.y, 0.5);
}

TEST(PointerData, NonFiniteSamplesAreLeftOut)
{
    const PointerData p(metaWith({{0, 0.1, 0.1}, {kNaN, 0.5, 0.5}, {0.1, kInf, 0.2}, {0.2, 0.3, kNaN}, {0.3, 0.4, 0.4},
                                  {kInf, 0.5, 0.5}, {0.4, 0.6, 0.6}},
                                 {{kNaN, 0.1, 0.1}, {1, 0.2, 0.2}}, {{kNaN, "⌘C"}, {1, "⌘V"}}));
    ASSERT_EQ(p.raw.size(), 3u);
    for (const auto* track : {&p.raw, &p.smooth, &p.follow, &p.pan})
        for (const auto& s : *track)
            EXPECT_TRUE(std::isfinite(s.t) && std::isfinite(s.x) && std::isfinite(s.y));
    EXPECT_EQ(p.clicks.size(), 1u);
    ASSERT_EQ(p.keys.size(), 1u);
    EXPECT_EQ(p.keys[0].text, "⌘V");
}

TEST(PointerData, BadgesMergeRepeatsWithinOneSecond)
{
    struct Case {
        const char* name;
        std::vector<KeyPress> presses;
        std::vector<KeyBadge> badges;
    };
    const std::vector<Case> cases {
        {"three quick repeats", {{1.0, "⌘C"}, {1.5, "⌘C"}, {2.2, "⌘C"}}, {{1.0, 3.6, "⌘C ×3"}}},
        {"repeat after 1.1 s", {{1.0, "⌘C"}, {2.1, "⌘C"}}, {{1.0, 2.1, "⌘C"}, {2.1, 3.5, "⌘C"}}},
        {"just inside the window", {{0.0, "⌘C"}, {0.999, "⌘C"}}, {{0.0, 2.399, "⌘C ×2"}}},
        {"exactly one second", {{0.0, "⌘C"}, {1.0, "⌘C"}}, {{0.0, 1.0, "⌘C"}, {1.0, 2.4, "⌘C"}}},
        {"other label cuts the first", {{1.0, "⌘C"}, {1.3, "⌘V"}}, {{1.0, 1.3, "⌘C"}, {1.3, 2.7, "⌘V"}}},
        {"interleaved labels never merge", {{1.0, "⌘C"}, {1.2, "⌘V"}, {1.4, "⌘C"}},
         {{1.0, 1.2, "⌘C"}, {1.2, 1.4, "⌘V"}, {1.4, 2.8, "⌘C"}}},
        {"labels are exact strings", {{1.0, "⌘c"}, {1.2, "⌘C"}}, {{1.0, 1.2, "⌘c"}, {1.2, 2.6, "⌘C"}}},
        {"out of order presses", {{2.2, "⌘C"}, {1.0, "⌘C"}, {1.5, "⌘C"}}, {{1.0, 3.6, "⌘C ×3"}}},
    };
    for (const Case& c : cases) {
        const PointerData p(metaWith({}, {}, c.presses));
        ASSERT_EQ(p.keys.size(), c.badges.size()) << c.name;
        for (std::size_t i = 0; i < c.badges.size(); ++i) {
            EXPECT_NEAR(p.keys[i].start, c.badges[i].start, 1e-12) << c.name;
            EXPECT_NEAR(p.keys[i].end, c.badges[i].end, 1e-12) << c.name;
            EXPECT_EQ(p.keys[i].text, c.badges[i].text) << c.name;
        }
    }
}

TEST(PointerData, KeyAtIsHalfOpen)
{
    const PointerData p(metaWith({}, {}, {{1.0, "⌘C"}, {2.1, "⌘C"}}));
    ASSERT_EQ(p.keys.size(), 2u);
    EXPECT_EQ(p.key(0.99), nullptr);
    EXPECT_EQ(p.key(1.0), &p.keys[0]);
    EXPECT_EQ(p.key(2.1), &p.keys[1]); // the first ends where the second starts
    EXPECT_EQ(p.key(p.keys[1].end), nullptr);
    EXPECT_EQ(p.key(kNaN), nullptr);
}

TEST(PointerData, InterpolateReachesATenthOfASecondPastTheEnds)
{
    const std::vector<CursorSample> track {{1.0, 0.2, 0.3}, {2.0, 0.6, 0.7}};
    struct Case {
        double t;
        std::optional<PointD> want;
    };
    const std::vector<Case> cases {
        {0.95, PointD {0.2, 0.3}}, {0.85, std::nullopt}, {1.5, PointD {0.4, 0.5}},
        {2.05, PointD {0.6, 0.7}}, {2.15, std::nullopt}, {kNaN, std::nullopt},
        {-kInf, std::nullopt},      {kInf, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = PointerData::interpolate(track, c.t);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.t;
        if (got) {
            EXPECT_NEAR(got->x, c.want->x, 1e-12) << c.t;
            EXPECT_NEAR(got->y, c.want->y, 1e-12) << c.t;
        }
    }
}

TEST(PointerData, InterpolateBracketsEqualTimesWithoutDividing)
{
    const std::vector<CursorSample> track {{0, 0, 0}, {1, 0.2, 0.2}, {1, 0.4, 0.4}, {2, 1, 1}};
    const auto at1 = PointerData::interpolate(track, 1);
    ASSERT_TRUE(at1);
    EXPECT_EQ(at1->x, 0.4); // the later of the equal pair, fraction 0
    const auto mid = PointerData::interpolate(track, 1.5);
    ASSERT_TRUE(mid);
    EXPECT_NEAR(mid->x, 0.7, 1e-12);
    const std::vector<CursorSample> one {{3, 0.25, 0.75}};
    EXPECT_EQ(PointerData::interpolate(one, 3.05), (PointD {0.25, 0.75}));
}

TEST(PointerData, PanPositionClampsIntoTheTrack)
{
    const PointerData p(metaWith({{1, 0.1, 0.1}, {2, 0.5, 0.5}, {3, 0.9, 0.9}}));
    ASSERT_TRUE(p.panPosition(-100));
    EXPECT_EQ(*p.panPosition(-100), (PointD {p.pan.front().x, p.pan.front().y}));
    EXPECT_EQ(*p.panPosition(100), (PointD {p.pan.back().x, p.pan.back().y}));
    EXPECT_EQ(*p.panPosition(kNaN), (PointD {p.pan.front().x, p.pan.front().y}));
    EXPECT_EQ(*p.panPosition(2), (PointD {p.pan[1].x, p.pan[1].y}));
}

TEST(PointerData, KeyAtMatchesABackwardScan)
{
    // Many presses, few labels, some at equal times: the lookup must answer what
    // a scan from the last badge back answers.
    std::vector<KeyPress> presses;
    const char* labels[] = {"⌘C", "⌘V", "⇧⌘Z"};
    unsigned seed = 12345;
    double t = 0;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1103515245u + 12345u;
        t += (seed >> 16) % 4 == 0 ? 0.0 : ((seed >> 8) % 1500) / 1000.0;
        presses.push_back({t, labels[(seed >> 20) % 3]});
    }
    const PointerData p(metaWith({}, {}, presses));
    const auto scan = [&](double at) -> const KeyBadge* {
        for (auto it = p.keys.rbegin(); it != p.keys.rend(); ++it)
            if (it->start <= at && at < it->end)
                return &*it;
        return nullptr;
    };
    for (double at = -1; at < t + 3; at += 0.013)
        ASSERT_EQ(p.key(at), scan(at)) << at;
    for (const KeyBadge& b : p.keys) {
        ASSERT_EQ(p.key(b.start), scan(b.start));
        ASSERT_EQ(p.key(b.end), scan(b.end));
    }
}
