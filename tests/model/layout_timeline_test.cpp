#include "model/easing.h"
#include "model/layout_timeline.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quorbel;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

LayoutSection sec(double start, double end, SectionKind kind)
{
    LayoutSection s;
    s.start = start;
    s.end = end;
    s.kind = kind;
    return s;
}

CameraMoment spot(double start, double end)
{
    CameraMoment m;
    m.start = start;
    m.end = end;
    return m;
}

ZoomSegment fixedZoom(double start, double end, double scale)
{
    ZoomSegment z;
    z.start = start;
    z.end = end;
    z.scale = scale;
    z.followCursor = false;
    return z;
}

} // namespace

TEST(LayoutTimeline, NoSectionsNoLayoutChange)
{
    const EditSettings s;
    EXPECT_FALSE(section(s, 3));
    EXPECT_EQ(cameraPushIn(s, 3), 1);
}

TEST(LayoutTimeline, LoneSectionEasesInAndOut)
{
    EditSettings s;
    s.sections = {sec(10, 14, SectionKind::split)};
    struct Case {
        double t;
        std::optional<double> weight;
    };
    const std::vector<Case> cases {{9.99, std::nullopt}, {10, 0},  {10.225, 0.5}, {10.45, 1}, {12, 1},
                                   {13.55, 1},           {13.775, 0.5}, {13.999, smootherstep(0.001 / 0.45)},
                                   {14, std::nullopt}};
    for (const Case& c : cases) {
        const auto got = section(s, c.t);
        ASSERT_EQ(got.has_value(), c.weight.has_value()) << c.t;
        if (got) {
            EXPECT_EQ(got->kind, SectionKind::split);
            EXPECT_NEAR(got->weight, *c.weight, 1e-9) << c.t;
            EXPECT_FALSE(got->from) << c.t;
        }
    }
    s.sections = {sec(10, 10.6, SectionKind::cameraOnly)}; // ramp 0.3 s
    EXPECT_NEAR(section(s, 10.3)->weight, 1, 1e-12);
    EXPECT_NEAR(section(s, 10.15)->weight, 0.5, 1e-9);
    EXPECT_LT(section(s, 10.29)->weight, 1);
}

TEST(LayoutTimeline, TouchingSectionsHandOver)
{
    EditSettings s;
    s.sections = {sec(0, 5, SectionKind::split), sec(5.02, 9, SectionKind::cameraOnly)};
    // A: starts at the trim start (no ease-in), B touches its end (no ease-out).
    for (double t : {0.0, 2.5, 4.99}) {
        const auto a = section(s, t);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->kind, SectionKind::split);
        EXPECT_DOUBLE_EQ(a->weight, 1) << t;
        EXPECT_FALSE(a->from);
    }
    const auto bStart = section(s, 5.02);
    ASSERT_TRUE(bStart);
    EXPECT_EQ(bStart->kind, SectionKind::cameraOnly);
    EXPECT_EQ(bStart->weight, 0);
    EXPECT_EQ(bStart->from, SectionKind::split);
    const auto bRamp = section(s, 5.245);
    EXPECT_NEAR(bRamp->weight, 0.5, 1e-9);
    EXPECT_EQ(bRamp->from, SectionKind::split);
    // Easing out towards the document's own layout: no `from`.
    const auto bOut = section(s, 8.9);
    EXPECT_LT(bOut->weight, 1);
    EXPECT_FALSE(bOut->from);
    EXPECT_FALSE(section(s, 5.01)); // the gap between them
}

TEST(LayoutTimeline, EaseInDependsOnTheTrimStart)
{
    struct Case {
        double trimStart;
        double sectionStart;
        double weightAtStart;
    };
    const std::vector<Case> cases {{0, 0.009, 1}, {0, 0.02, 0}, {3, 3.0, 1}, {3, 3.02, 0}, {3, 1.0, 1}};
    for (const Case& c : cases) {
        EditSettings s;
        s.trimStart = c.trimStart;
        s.sections = {sec(c.sectionStart, c.sectionStart + 4, SectionKind::screenOnly)};
        EXPECT_DOUBLE_EQ(section(s, c.sectionStart)->weight, c.weightAtStart) << c.sectionStart;
    }
}

TEST(LayoutTimeline, OverlapsPickTheHeavierThenTheEarlier)
{
    EditSettings s;
    s.sections = {sec(2, 10, SectionKind::cameraOnly), sec(1, 10, SectionKind::split)};
    EXPECT_EQ(section(s, 2.1)->kind, SectionKind::split); // cameraOnly is still easing in
    EXPECT_EQ(section(s, 5)->kind, SectionKind::cameraOnly); // equal weights: first in the document
    s.sections.push_back(sec(3, 3, SectionKind::screenOnly)); // zero length covers nothing
    EXPECT_NE(section(s, 3)->kind, SectionKind::screenOnly);
}

TEST(LayoutTimeline, CameraSizeShrinksOnZoomAndGrowsInSpotlights)
{
    struct Case {
        const char* name;
        double zoomScale; // 0: no zoom
        bool shrink;
        std::vector<CameraMoment> spots;
        double spotlightSize;
        double t;
        double want;
    };
    const std::vector<Case> cases {
        {"plain", 0, true, {}, 0.5, 5, 0.25},
        {"zoom 1.3", 1.3, true, {}, 0.5, 5, 0.25 * (1 - 0.35 * 0.5)},
        {"zoom 2", 2, true, {}, 0.5, 5, 0.1625},
        {"zoom 2, shrink off", 2, false, {}, 0.5, 5, 0.25},
        {"zoom ramping in", 2, true, {}, 0.5, 0, 0.25},
        {"long spotlight", 0, true, {spot(2, 10)}, 0.4, 5, 0.4},
        {"small spotlight keeps the size", 0, true, {spot(2, 10)}, 0.1, 5, 0.25},
        {"spotlight start", 0, true, {spot(2, 10)}, 0.4, 2, 0.25},
        {"spotlight mid-ramp", 0, true, {spot(2, 10)}, 0.4, 2.225, 0.325},
        {"spotlight end", 0, true, {spot(2, 10)}, 0.4, 10, 0.25},
        {"spotlight at the take's start", 0, true, {spot(0, 5)}, 0.4, 0, 0.4},
        {"spotlight over a shrunk bubble", 2, true, {spot(2, 9)}, 0.4, 5, 0.4},
        {"overlapping spotlights take the fuller", 0, true, {spot(4.9, 10), spot(2, 10)}, 0.4, 5, 0.4},
    };
    for (const Case& c : cases) {
        EditSettings s;
        s.camera.size = 0.25;
        s.cameraShrinkOnZoom = c.shrink;
        s.spotlightSize = c.spotlightSize;
        s.cameraMoments = c.spots;
        if (c.zoomScale > 0)
            s.zooms = {fixedZoom(0, 10, c.zoomScale)};
        EXPECT_NEAR(cameraSize(s, c.t), c.want, 1e-9) << c.name;
    }
}

TEST(LayoutTimeline, PushInRisesOverACameraOnlySection)
{
    EditSettings s;
    s.sections = {sec(0, 3, SectionKind::split), sec(0, 10, SectionKind::cameraOnly)};
    EXPECT_DOUBLE_EQ(cameraPushIn(s, 0), 1.0);
    EXPECT_NEAR(cameraPushIn(s, 5), 1.04, 1e-12);
    EXPECT_NEAR(cameraPushIn(s, 2.5), 1 + 0.08 * smoothstep(0.25), 1e-12);
    EXPECT_NEAR(cameraPushIn(s, 9.9999), 1.08, 1e-6);
    EXPECT_EQ(cameraPushIn(s, 10), 1);
}

TEST(LayoutTimeline, SmartVerticalNeedsVerticalAndCameraZooms)
{
    for (OutputAspect aspect : allCases<OutputAspect>())
        for (ZoomStyle style : allCases<ZoomStyle>())
            for (bool on : {false, true}) {
                EditSettings s;
                s.aspect = aspect;
                s.zoomStyle = style;
                s.smartVertical = on;
                EXPECT_EQ(smartVerticalActive(s), on && aspect == OutputAspect::vertical && style == ZoomStyle::camera);
            }
}

TEST(LayoutTimeline, DamagedTimesGiveNoNaN)
{
    EditSettings s;
    s.trimStart = kNaN;
    s.sections = {sec(kNaN, 5, SectionKind::split), sec(1, kNaN, SectionKind::cameraOnly),
                  sec(-std::numeric_limits<double>::infinity(), 20, SectionKind::cameraOnly)};
    s.cameraMoments = {spot(kNaN, 4), spot(2, 2 + 1e-320)};
    s.zooms = {fixedZoom(0, 10, kNaN)};
    for (double t : {0.0, 2.0, 3.0, 12.0}) {
        const auto sec = section(s, t);
        ASSERT_TRUE(sec);
        EXPECT_TRUE(std::isfinite(sec->weight));
        EXPECT_TRUE(std::isfinite(cameraSize(s, t)));
        EXPECT_TRUE(std::isfinite(cameraPushIn(s, t)));
    }
    EXPECT_EQ(cameraSize(s, 5), s.camera.size); // a NaN zoom scale counts as no zoom
    EXPECT_FALSE(section(s, kNaN));
}
