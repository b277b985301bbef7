#include "model/easing.h"
#include "model/focus_path.h"

#include "support/zoom_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorbel;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

ZoomSegment following(double start, double end, double scale = 2, double cx = 0.5, double cy = 0.5)
{
    return test::zoomSegment(start, end, scale, cx, cy, true);
}

PointerDataPtr pointerOf(std::vector<CursorSample> cursor, std::vector<ClickEvent> clicks = {})
{
    RecordingMeta m;
    m.cursor = std::move(cursor);
    m.clicks = std::move(clicks);
    m.cursorHidden = true;
    return PointerData::make(m);
}

// A pointer resting at (x, y) from t0 to t1, 60 samples a second.
std::vector<CursorSample> resting(double t0, double t1, double x, double y)
{
    std::vector<CursorSample> out;
    for (double t = t0; t <= t1 + 1e-9; t += 1.0 / 60)
        out.push_back({t, x, y});
    return out;
}

} // namespace

TEST(FocusPath, NoPathWithoutPointerOrFollowing)
{
    const auto pointer = pointerOf(resting(0, 10, 0.9, 0.9));
    ZoomSegment fixed = following(1, 5, 2, 0.3, 0.6);
    fixed.followCursor = false;
    fixed.path = std::vector<CursorSample> {{0, 0.1, 0.1}}; // a stale path is cleared
    const ZoomSegment a = withFocusPath(fixed, pointer, 0.7);
    EXPECT_FALSE(a.path);
    EXPECT_TRUE(fixed.path); // the segment itself is not changed
    const ZoomSegment b = withFocusPath(following(1, 5, 2, 0.3, 0.6), nullptr, 0.7);
    EXPECT_FALSE(b.path);
    for (double t : {-5.0, 1.0, 3.0, 99.0}) {
        EXPECT_EQ(focus(a, t), (PointD {0.3, 0.6}));
        EXPECT_EQ(focus(b, t), (PointD {0.3, 0.6}));
    }
}

TEST(FocusPath, GlidesFromClickToClickWithoutPointerSamples)
{
    const auto pointer = pointerOf({}, {{2.0, 0.2, 0.2}, {4.0, 0.8, 0.6}});
    const ZoomSegment z = withFocusPath(following(1.5, 5), pointer, 0.7);
    ASSERT_TRUE(z.path);
    // Times from the window start by repeated addition of the step.
    double tau = 1.5 - 0.7;
    for (const CursorSample& s : *z.path) {
        EXPECT_EQ(s.t, tau);
        tau += 0.05;
    }
    EXPECT_LE(z.path->back().t, 5.7);
    EXPECT_GT(z.path->back().t, 5.65);
    for (double t : {0.0, 0.8, 2.0, 3.0, 3.39})
        EXPECT_EQ(focus(z, t), (PointD {0.2, 0.2})) << t;
    for (double t : {4.0, 4.5, 5.7, 9.0}) {
        EXPECT_NEAR(focus(z, t).x, 0.8, 1e-12) << t;
        EXPECT_NEAR(focus(z, t).y, 0.6, 1e-12) << t;
    }
    // Along the glide: path samples follow the smootherstep.
    for (const CursorSample& s : *z.path) {
        const double k = smootherstep((s.t - 3.4) / 0.6);
        EXPECT_NEAR(s.x, 0.2 + k * 0.6, 1e-12) << s.t;
        EXPECT_NEAR(s.y, 0.2 + k * 0.4, 1e-12) << s.t;
    }
}

TEST(FocusPath, GlideSelectsClicksFromJustBeforeTheStartToTheEnd)
{
    struct Case {
        std::vector<ClickEvent> clicks;
        bool path;
    };
    const std::vector<Case> cases {
        {{{3.0, 0.9, 0.9}}, false},                        // a single click
        {{{1.2, 0.1, 0.1}, {3.0, 0.9, 0.9}}, true},        // 0.3 s before the start counts
        {{{1.19, 0.1, 0.1}, {3.0, 0.9, 0.9}}, false},      // 0.31 s before does not
        {{{3.0, 0.1, 0.1}, {5.01, 0.9, 0.9}}, false},      // after the end does not
        {{{3.0, 0.1, 0.1}, {5.0, 0.9, 0.9}}, true},
    };
    for (const Case& c : cases) {
        const ZoomSegment z = withFocusPath(following(1.5, 5), pointerOf({}, c.clicks), 0.7);
        EXPECT_EQ(z.path.has_value(), c.path) << c.clicks.front().t << " " << c.clicks.back().t;
    }
    const ZoomSegment early = withFocusPath(following(1.5, 5), pointerOf({}, {{1.2, 0.1, 0.1}, {3.0, 0.9, 0.9}}), 0.7);
    EXPECT_EQ(focus(early, 0.8), (PointD {0.1, 0.1}));
}

TEST(FocusPath, PointerInsideTheDeadZoneKeepsTheStoredCentre)
{
    // Scale 2: dead zone 0.125. The pointer wanders within it around (0.55, 0.45).
    std::vector<CursorSample> track;
    for (int i = 0; i <= 600; ++i)
        track.push_back({i / 60.0, 0.55 + 0.05 * std::sin(i * 0.1), 0.45 + 0.05 * std::cos(i * 0.07)});
    const ZoomSegment z = withFocusPath(following(1, 9, 2), pointerOf(track), 0.7);
    ASSERT_TRUE(z.path);
    for (const CursorSample& s : *z.path)
        EXPECT_EQ((PointD {s.x, s.y}), (PointD {0.5, 0.5})) << s.t;
}

TEST(FocusPath, DeadZoneShrinksWithScale)
{
    struct Case {
        double scale;
        double offset; // pointer's distance from the stored centre on x
        bool startsAtCentre;
    };
    const std::vector<Case> cases {
        {4, 0.06, true}, {4, 0.065, false},  // d = 0.0625
        {2, 0.12, true}, {2, 0.13, false},   // d = 0.125
        {1, 0.24, true}, {0.5, 0.24, true},  // d = 0.25 at any scale of 1 or less
        {0.5, 0.26, false}, {kNaN, 0.24, true}, {-3, 0.24, true},
    };
    for (const Case& c : cases) {
        const ZoomSegment z = withFocusPath(following(1, 3, c.scale), pointerOf(resting(0, 4, 0.5 + c.offset, 0.5)), 0.7);
        ASSERT_TRUE(z.path) << c.scale;
        const CursorSample first = z.path->front();
        if (c.startsAtCentre)
            EXPECT_EQ(first.x, 0.5) << c.scale << " " << c.offset;
        else
            EXPECT_NEAR(first.x, 0.5 + c.offset, 1e-12) << c.scale << " " << c.offset;
    }
}

TEST(FocusPath, JumpsGlideNoFasterThanTheSpeedLimit)
{
    std::vector<CursorSample> track = resting(0, 2, 0.1, 0.1);
    for (const CursorSample& s : resting(2 + 1.0 / 60, 8, 0.9, 0.9))
        track.push_back(s);
    const ZoomSegment z = withFocusPath(following(0.5, 7.5, 2), pointerOf(track), 0.5);
    ASSERT_TRUE(z.path);
    double fastest = 0;
    for (std::size_t i = 1; i < z.path->size(); ++i) {
        const auto& a = (*z.path)[i - 1];
        const auto& b = (*z.path)[i];
        fastest = std::max(fastest, std::hypot(b.x - a.x, b.y - a.y));
    }
    EXPECT_LE(fastest, 0.0475 + 1e-12);
    EXPECT_GT(fastest, 0.0475 - 1e-6); // the limit is reached
    // It settles where the pointer is within the dead zone.
    const PointD end = focus(z, 8);
    EXPECT_GE(end.x, 0.9 - 0.125 - 1e-3);
    EXPECT_LE(end.x, 0.9);
}

TEST(FocusPath, PathSkipsTimesOutsideThePointerTrack)
{
    const ZoomSegment z = withFocusPath(following(0, 10), pointerOf(resting(2, 3, 0.3, 0.3)), 0.5);
    ASSERT_TRUE(z.path);
    EXPECT_GE(z.path->front().t, 2 - 0.1 - 1e-12);
    EXPECT_LE(z.path->back().t, 3 + 0.1 + 1e-12);
    EXPECT_EQ(focus(z, -5), (PointD {z.path->front().x, z.path->front().y}));
    EXPECT_EQ(focus(z, 50), (PointD {z.path->back().x, z.path->back().y}));
}

TEST(FocusPath, FocusLimitsThePathButNotTheStoredCentre)
{
    ZoomSegment z = following(0, 10, 2, 0.995, 0.001);
    z.path = std::vector<CursorSample> {{1, 0.995, 0.01}, {2, 0.5, 0.5}, {2, 0.7, 0.7}, {3, 0.3, 0.3}};
    EXPECT_EQ(focus(z, 0), (PointD {0.98, 0.02}));
    EXPECT_EQ(focus(z, 1), (PointD {0.98, 0.02}));
    EXPECT_EQ(focus(z, 2), (PointD {0.7, 0.7})); // equal times: the later sample, fraction 0
    EXPECT_NEAR(focus(z, 2.5).x, 0.5, 1e-12);
    EXPECT_EQ(focus(z, 9), (PointD {0.3, 0.3}));
    EXPECT_EQ(focus(z, kNaN), (PointD {0.98, 0.02}));
    z.path.reset();
    EXPECT_EQ(focus(z, 5), (PointD {0.995, 0.001}));
    z.path = std::vector<CursorSample> {};
    EXPECT_EQ(focus(z, 5), (PointD {0.995, 0.001}));
    z.centerX = kNaN;
    z.centerY = kInf;
    EXPECT_EQ(focus(z, 5), (PointD {0.5, 0.5}));
}

TEST(FocusPath, DamagedZoomsStayBounded)
{
    const auto pointer = pointerOf(resting(0, 10, 0.3, 0.3));
    const auto clicks = pointerOf({}, {{1, 0.2, 0.2}, {2, 0.8, 0.8}});
    struct Case {
        const char* name;
        ZoomSegment zoom;
        double ramp;
    };
    const std::vector<Case> cases {
        {"huge window", following(-1e12, 1e12), 0.7},
        {"infinite window", following(-kInf, kInf), 0.7},
        {"infinite ramp", following(1, 5), kInf},
        {"huge ramp", following(1, 5), 1e12},
        {"NaN ramp", following(1, 5), kNaN},
        {"NaN times", following(kNaN, kNaN), 0.7},
        {"far in the future", following(1e300, 1e300), 0.7},
    };
    for (const Case& c : cases) {
        for (const auto& p : {pointer, clicks}) {
            const ZoomSegment z = withFocusPath(c.zoom, p, c.ramp);
            if (z.path) {
                // The take spans 10 s: the path stays within it and the margins.
                EXPECT_LE(z.path->size(), std::size_t((10 + 2 * 120) / 0.05 + 2)) << c.name;
                for (const CursorSample& s : *z.path)
                    ASSERT_TRUE(std::isfinite(s.t) && std::isfinite(s.x) && std::isfinite(s.y)) << c.name;
            }
            const PointD f = focus(z, 3);
            EXPECT_TRUE(std::isfinite(f.x) && std::isfinite(f.y)) << c.name;
        }
    }
    // Times so large that adding the step no longer moves them.
    const auto far = pointerOf({{1e17, 0.2, 0.2}, {1e17 + 64, 0.3, 0.3}});
    const ZoomSegment z = withFocusPath(following(1e17, 1e17 + 64), far, 0.7);
    ASSERT_TRUE(z.path);
    EXPECT_LE(z.path->size(), 2u);
}

// All the paths of a document together stay within a memory bound: many long
// zooms over a long pointer record keep an evenly spaced share of their samples
// (each path still spanning the same times), while ordinary zooms come out
// exactly as one at a time.
TEST(FocusPath, PathsOfADocumentShareOneBound)
{
    // Ordinary: three zooms over a minute of pointer movement.
    std::vector<CursorSample> moving;
    for (int i = 0; i <= 60 * 60; ++i)
        moving.push_back({i / 60.0, 0.5 + 0.4 * std::sin(i / 90.0), 0.5 + 0.4 * std::cos(i / 70.0)});
    const auto minute = pointerOf(moving);
    const std::vector<ZoomSegment> ordinary {following(2, 10), following(20, 45, 3), following(50, 58)};
    const auto together = withFocusPaths(ordinary, minute.get(), 0.7);
    ASSERT_EQ(together.size(), ordinary.size());
    for (std::size_t i = 0; i < ordinary.size(); ++i)
        EXPECT_EQ(together[i], withFocusPath(ordinary[i], minute, 0.7)) << i;

    // A day of pointer record (one sample a second) and eight zooms over all of it.
    std::vector<CursorSample> day;
    for (int s = 0; s <= 24 * 3600; ++s)
        day.push_back({double(s), 0.5 + 0.3 * std::sin(s / 500.0), 0.5});
    const auto pointer = pointerOf(day);
    const std::vector<ZoomSegment> longZooms(8, following(0, 24 * 3600));
    const auto bounded = withFocusPaths(longZooms, pointer.get(), 0.7);
    const ZoomSegment alone = withFocusPath(longZooms[0], pointer, 0.7);
    ASSERT_TRUE(alone.path);
    ASSERT_GT(alone.path->size() * longZooms.size(), focus_path::maxTotalSamples); // the bound matters here
    std::size_t total = 0;
    for (const ZoomSegment& z : bounded) {
        ASSERT_TRUE(z.path);
        total += z.path->size();
        EXPECT_EQ(z.path->front().t, alone.path->front().t);
        EXPECT_EQ(z.path->back(), alone.path->back());
        // Every kept sample is one of the full path's: the same spring, thinned.
        for (std::size_t k = 0; k < z.path->size(); k += 997) {
            const auto at = std::lower_bound(alone.path->begin(), alone.path->end(), (*z.path)[k].t,
                                             [](const CursorSample& a, double t) { return a.t < t; });
            ASSERT_NE(at, alone.path->end());
            EXPECT_EQ(*at, (*z.path)[k]);
        }
        // Between kept samples the focus stays close to the full path's.
        for (double t = 1000; t < 86000; t += 4321.5) {
            EXPECT_NEAR(focus(z, t).x, focus(alone, t).x, 0.01) << t;
            EXPECT_NEAR(focus(z, t).y, focus(alone, t).y, 0.01) << t;
        }
    }
    EXPECT_LE(total, focus_path::maxTotalSamples + longZooms.size());
}
