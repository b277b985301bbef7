#include "model/easing.h"
#include "model/geometry.h"
#include "model/zoom_state.h"

#include "support/zoom_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace quorbel;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

ZoomSegment zoom(double start, double end, double scale = 2, double cx = 0.5, double cy = 0.5)
{
    return test::zoomSegment(start, end, scale, cx, cy, false);
}

void expectState(const ZoomState& got, const ZoomState& want, const std::string& what)
{
    EXPECT_NEAR(got.scale, want.scale, 1e-9) << what;
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
    EXPECT_NEAR(got.presence, want.presence, 1e-9) << what;
}

bool finite(const ZoomState& s)
{
    return std::isfinite(s.scale) && std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.presence);
}

} // namespace

TEST(ZoomState, NoSegmentsMeansNoZoom)
{
    for (double t : {-1.0, 0.0, 5.0, kNaN})
        EXPECT_EQ(zoomState(t, {}, 0.7), (ZoomState {1, 0.5, 0.5, 0}));
}

TEST(ZoomState, LoneSegmentRamps)
{
    const std::vector<ZoomSegment> z {zoom(2, 10, 2, 0.3, 0.7)};
    struct Case {
        double t;
        double presence;
    };
    // r = 0.7, q = 0.7.
    const std::vector<Case> cases {{1.99, 0}, {2, 0}, {2.35, 0.5}, {2.7, 1}, {6, 1}, {9.65, 0.5}, {10, 0}, {10.01, 0}};
    for (const Case& c : cases) {
        const ZoomState s = zoomState(c.t, z, 0.7);
        EXPECT_NEAR(s.presence, c.presence, 1e-9) << c.t;
        EXPECT_NEAR(s.scale, std::pow(2.0, c.presence), 1e-9) << c.t;
        if (c.t >= 2 && c.t <= 10) {
            EXPECT_EQ((PointD {s.x, s.y}), (PointD {0.3, 0.7})) << c.t;
        }
    }
}

TEST(ZoomState, RampBelowATenthCountsAsATenth)
{
    const std::vector<ZoomSegment> z {zoom(0, 10)};
    for (double ramp : {0.0, -1.0, 0.05, kNaN})
        expectState(zoomState(0.05, z, ramp), zoomState(0.05, z, 0.1), "ramp");
    EXPECT_NEAR(zoomState(0.05, z, 0).presence, 0.5, 1e-12);
}

TEST(ZoomState, ShortAndEmptySegments)
{
    const std::vector<ZoomSegment> shortOne {zoom(0, 0.6)};
    EXPECT_NEAR(zoomState(0.15, shortOne, 0.7).presence, 0.5, 1e-9);
    EXPECT_NEAR(zoomState(0.3, shortOne, 0.7).presence, 1, 1e-12);
    EXPECT_NEAR(zoomState(0.45, shortOne, 0.7).presence, 0.5, 1e-9);
    EXPECT_LT(zoomState(0.29, shortOne, 0.7).presence, 1);

    const std::vector<ZoomSegment> instant {zoom(3, 3, 2.5)};
    expectState(zoomState(3, instant, 0.7), {2.5, 0.5, 0.5, 1}, "instant");
}

TEST(ZoomState, StoredScaleBelowOneIsNoZoomButBridgesBlendIt)
{
    const std::vector<ZoomSegment> low {zoom(0, 10, 0.5)};
    EXPECT_EQ(zoomState(5, low, 0.7).scale, 1);
    // 0.5 s apart with r = 0.4: the bridge blends the stored 0.5 and 2.
    const std::vector<ZoomSegment> pair {zoom(0, 2, 0.5), zoom(2.5, 5, 2)};
    EXPECT_NEAR(zoomState(2.25, pair, 0.4).scale, 1, 1e-12);
    EXPECT_NEAR(zoomState(2.49, pair, 0.4).scale, 2, 1e-3);
}

TEST(ZoomState, BridgeSpansAGapBetweenRampAndTwiceTheRamp)
{
    const std::vector<ZoomSegment> pair {zoom(0, 2, 2, 0.2, 0.2), zoom(2.5, 5, 4.5, 0.8, 0.8)};
    // Presence stays 1 from the first one's ramp to the second one's end ramp.
    for (double t = 0.4; t <= 4.6; t += 0.05)
        EXPECT_NEAR(zoomState(t, pair, 0.4).presence, 1, 1e-12) << t;
    const ZoomState mid = zoomState(2.25, pair, 0.4);
    EXPECT_NEAR(mid.scale, 3, 1e-12); // geometric mean of 2 and 4.5
    EXPECT_NEAR(mid.x, 0.5, 1e-12);
    EXPECT_NEAR(mid.y, 0.5, 1e-12);
    EXPECT_NEAR(zoomState(2.0, pair, 0.4).scale, 2, 1e-12); // the bridge is open at its ends
    EXPECT_NEAR(zoomState(2.5, pair, 0.4).scale, 4.5, 1e-12);
}

TEST(ZoomState, BridgeWidensAShortGapIntoBothSegments)
{
    // 0.2 s apart, r = 0.4: the bridge runs from 1.9 s to 2.3 s.
    const std::vector<ZoomSegment> pair {zoom(0, 2, 2), zoom(2.2, 5, 4)};
    EXPECT_NEAR(zoomState(1.9, pair, 0.4).scale, 2, 1e-12);
    EXPECT_NEAR(zoomState(2.3, pair, 0.4).scale, 4, 1e-12);
    const double s = smootherstep((1.95 - 1.9) / 0.4);
    EXPECT_NEAR(zoomState(1.95, pair, 0.4).scale, std::exp(std::log(2.0) + (std::log(4.0) - std::log(2.0)) * s), 1e-12);
    EXPECT_NEAR(zoomState(2.1, pair, 0.4).scale, std::sqrt(8.0), 1e-12);
    // A gap wider than 2r is no bridge: both ramp out and in.
    const std::vector<ZoomSegment> apart {zoom(0, 2, 2), zoom(2.9, 5, 4)};
    EXPECT_EQ(zoomState(2.45, apart, 0.4).presence, 0);
    EXPECT_NEAR(zoomState(1.8, apart, 0.4).presence, 0.5, 1e-9);
}

TEST(ZoomState, OrderOfTheListDoesNotMatter)
{
    std::vector<ZoomSegment> sorted;
    for (int i = 0; i < 100; ++i)
        sorted.push_back(zoom(i * 3.0, i * 3.0 + 2.0 + (i % 3) * 0.4, 1.5 + (i % 4) * 0.5, (i % 5) * 0.2, 0.3));
    std::vector<ZoomSegment> shuffled = sorted;
    std::reverse(shuffled.begin(), shuffled.end());
    std::swap(shuffled[3], shuffled[40]);
    const std::vector<ZoomSegment> fewSorted(sorted.begin(), sorted.begin() + 10);
    std::vector<ZoomSegment> fewShuffled(fewSorted.rbegin(), fewSorted.rend());
    for (double t = -1; t < 305; t += 0.07) {
        expectState(zoomState(t, shuffled, 0.7), zoomState(t, sorted, 0.7), "many");
        expectState(zoomState(t, fewShuffled, 0.7), zoomState(t, fewSorted, 0.7), "few");
    }
}

TEST(ZoomState, DamagedSegmentsGiveNoNaN)
{
    for (double scale : {kNaN, kInf, -kInf, 0.0, -2.0}) {
        const std::vector<ZoomSegment> z {zoom(0, 10, scale), zoom(10.3, 20, 2)};
        for (double t : {0.0, 0.2, 5.0, 10.1, 10.2, 15.0}) {
            const ZoomState s = zoomState(t, z, 0.7);
            EXPECT_TRUE(finite(s)) << scale << " at " << t;
        }
        EXPECT_EQ(zoomState(5, z, 0.7).scale, 1) << scale;
    }
    // Segments without finite times take no part.
    const std::vector<ZoomSegment> bad {zoom(kNaN, 5), zoom(2, kNaN), zoom(-kInf, kInf), zoom(6, 8, 3)};
    expectState(zoomState(3, bad, 0.7), {1, 0.5, 0.5, 0}, "nan segments");
    expectState(zoomState(7, bad, 0.7), zoomState(7, {bad.begin() + 3, bad.end()}, 0.7), "finite one");
    // A non-finite stored centre counts as the middle.
    const std::vector<ZoomSegment> centre {zoom(0, 10, 2, kNaN, kInf)};
    EXPECT_TRUE(finite(zoomState(5, centre, 0.7)));
    EXPECT_TRUE(finite(zoomState(5, std::vector<ZoomSegment> {zoom(0, 10)}, kInf)));
}
