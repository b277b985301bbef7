#include "media/screen_crop.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quorbel;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const SizeD picture {1920, 1080};
const RectD wideFrame {0, 0, 1600, 900};
const RectD tallFrame {0, 0, 1080, 1920};

void expectRect(const RectD& got, const RectD& want, const std::string& what)
{
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
    EXPECT_NEAR(got.w, want.w, 1e-9) << what;
    EXPECT_NEAR(got.h, want.h, 1e-9) << what;
}

} // namespace

TEST(ScreenCrop, Table)
{
    struct Case {
        const char* name;
        SizeD source;
        RectD rect;
        ZoomState zoom;
        std::optional<PointD> pan;
        RectD want;
    };
    const ZoomState none {};
    const std::vector<Case> cases {
        {"16:9 into 16:9, unzoomed", picture, wideFrame, none, std::nullopt, {0, 0, 1920, 1080}},
        // 1920/1080 · 0.98 = 1.7422 is not above 1.7778: the plain crop.
        {"plain crop on the focus", picture, wideFrame, {2, 0.25, 0.25, 1}, std::nullopt, {0, 540, 960, 540}},
        {"focus at the left edge", picture, wideFrame, {2, 0, 0.5, 1}, std::nullopt, {0, 270, 960, 540}},
        {"focus at the bottom right corner", picture, wideFrame, {2, 1, 1, 1}, std::nullopt, {960, 0, 960, 540}},
        {"zero rect: plain crop", picture, {0, 0, 0, 0}, {2, 0.5, 0.5, 1}, PointD {0.1, 0.1}, {480, 270, 960, 540}},
        {"zero source", {0, 0}, wideFrame, {2, 0.5, 0.5, 1}, std::nullopt, {0, 0, 0, 0}},
        // Wide case: a 607.5 × 1080 window that follows the pan point.
        {"9:16 follows the pan", picture, tallFrame, none, PointD {0.5, 0.5}, {656.25, 0, 607.5, 1080}},
        {"9:16 pan at the left", picture, tallFrame, none, PointD {0.1, 0.5}, {0, 0, 607.5, 1080}},
        {"9:16 pan at the right", picture, tallFrame, none, PointD {0.9, 0.5}, {1312.5, 0, 607.5, 1080}},
        {"9:16 without pan sits on the focus", picture, tallFrame, {1, 0.25, 0.5, 0}, std::nullopt,
         {480 - 303.75, 0, 607.5, 1080}},
        {"9:16 half zoomed between pan and focus", picture, tallFrame, {2, 0.8, 0.5, 0.5}, PointD {0.2, 0.5},
         {960 - 151.875, 270, 303.75, 540}},
        {"9:16 fully zoomed on the focus", picture, tallFrame, {2, 0.8, 0.5, 1}, PointD {0.2, 0.5},
         {1536 - 151.875, 270, 303.75, 540}},
        // A damaged state counts as no zoom, centred.
        {"NaN state", picture, wideFrame, {kNaN, kNaN, kNaN, kNaN}, std::nullopt, {0, 0, 1920, 1080}},
        {"scale below one", picture, wideFrame, {0.5, 0.5, 0.5, 1}, std::nullopt, {0, 0, 1920, 1080}},
        {"NaN pan is no pan", picture, tallFrame, {1, 0.5, 0.5, 0}, PointD {kNaN, 0.5}, {656.25, 0, 607.5, 1080}},
    };
    for (const Case& c : cases)
        expectRect(screenCrop(c.source, c.rect, c.zoom, c.pan), c.want, c.name);
}

TEST(ScreenCrop, NeverLeavesThePicture)
{
    for (double scale : {1.0, 1.5, 3.0})
        for (double x = -0.5; x <= 1.5; x += 0.25)
            for (double y = -0.5; y <= 1.5; y += 0.25)
                for (const RectD& frame : {wideFrame, tallFrame}) {
                    const RectD r = screenCrop(picture, frame, {scale, x, y, 1}, PointD {1 - x, y});
                    EXPECT_GE(r.x, 0);
                    EXPECT_GE(r.y, 0);
                    EXPECT_LE(r.maxX(), 1920 + 1e-9);
                    EXPECT_LE(r.maxY(), 1080 + 1e-9);
                    EXPECT_NEAR(r.h, 1080 / scale, 1e-9);
                }
}

TEST(ScreenCrop, ZoomStateReachesMediaCode)
{
    ZoomSegment z;
    z.start = 0;
    z.end = 10;
    z.scale = 2;
    z.centerX = 0.25;
    z.centerY = 0.25;
    z.followCursor = false;
    const std::vector<ZoomSegment> zooms {z};
    const RectD r = screenCrop(picture, wideFrame, zoomState(5, zooms, 0.7));
    expectRect(r, {0, 540, 960, 540}, "zoomed in on the top left quarter");
}
