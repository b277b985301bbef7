// What a take records for each choice: the filter, the movie's even pixel
// size, the area within its display, the region pointer positions are
// measured against, and the sentences when the choice cannot be recorded.
#include "model/quorbel_error.h"
#include "recording/capture_plan.h"

#include <gtest/gtest.h>

namespace quorbel::test {
namespace {

capture::ShareableContent content()
{
    capture::ShareableContent c;
    c.displays = {{11, "left", {0, 0, 1920, 1080}}, {22, "right", {1920, 0, 1280, 1024}}};
    capture::WindowInfo w;
    w.windowID = 501;
    w.title = "Notes";
    w.frame = {50, 40, 801, 601};
    w.application = {4321, "Editor"};
    c.windows = {w};
    c.applications = {{4321, "Editor"}, {999, "Quorbel"}};
    return c;
}

const std::vector<PlatformScreen> screens {{QRectF(0, 0, 1920, 1080), 1, 11, "left"},
                                           {QRectF(1920, 0, 1280, 1024), 1, 22, "right"}};

TEST(CapturePlan, EvenPixelSizes)
{
    struct Case {
        double points, scale;
        int pixels;
    };
    for (const Case& c : std::vector<Case> {{1512, 2, 3024}, {982, 2, 1964}, {301.5, 2, 602}, {200.25, 2, 400},
                                            {0.5, 2, 2}, {0, 1, 2}, {801, 1, 800}, {-5, 1, 2}})
        EXPECT_EQ(evenPixels(c.points, c.scale), c.pixels) << c.points << " × " << c.scale;
}

TEST(CapturePlan, EachModeRecordsItsSource)
{
    // A display: its own pixels; our own application left out of it.
    auto d = planCapture(CaptureMode::display, 22, std::nullopt, std::nullopt, content(), screens, 999);
    EXPECT_EQ(d.filter.display.displayID, 22u);
    EXPECT_EQ(d.width, 1280);
    EXPECT_EQ(d.height, 1024);
    EXPECT_EQ(d.captureFrame, (capture::XRect {1920, 0, 1280, 1024}));
    ASSERT_EQ(d.filter.excludedApplications.size(), 1u);
    EXPECT_EQ(d.filter.excludedApplications[0].processID, 999u);
    EXPECT_FALSE(d.sourceRect);

    // A display that was unplugged: the first one listed.
    EXPECT_EQ(planCapture(CaptureMode::display, 77, std::nullopt, std::nullopt, content(), screens, 999)
                  .filter.display.displayID,
              11u);

    // A window: its own size (odd sizes rounded down), its frame as the region.
    auto w = planCapture(CaptureMode::window, 0, 501u, std::nullopt, content(), screens, 999);
    ASSERT_TRUE(w.filter.window);
    EXPECT_EQ(w.filter.window->windowID, 501u);
    EXPECT_EQ(w.width, 800);
    EXPECT_EQ(w.height, 600);
    EXPECT_EQ(w.captureFrame, (capture::XRect {50, 40, 801, 601}));

    // An area on the second display, in points from that display's corner.
    auto a = planCapture(CaptureMode::area, 0, std::nullopt, QRectF(2020, 200, 300, 150), content(), screens, 999);
    EXPECT_EQ(a.filter.display.displayID, 22u);
    ASSERT_TRUE(a.sourceRect);
    EXPECT_EQ(*a.sourceRect, (capture::XRect {100, 200, 300, 150}));
    EXPECT_EQ(a.captureFrame, (capture::XRect {2020, 200, 300, 150}));
    EXPECT_EQ(a.width, 300);

    // An area reaching past its display's edge is cut to the display.
    auto cut = planCapture(CaptureMode::area, 0, std::nullopt, QRectF(1800, 960, 200, 160), content(), screens, 999);
    EXPECT_EQ(cut.filter.display.displayID, 11u);
    EXPECT_EQ(*cut.sourceRect, (capture::XRect {1800, 960, 120, 120}));
    EXPECT_EQ(cut.width, 120);
    EXPECT_EQ(cut.height, 120);
}

TEST(CapturePlan, AtTwoPixelsPerPoint)
{
    const std::vector<PlatformScreen> retina {{QRectF(0, 0, 756, 491), 2, 11, "left"}};
    capture::ShareableContent c;
    c.displays = {{11, "left", {0, 0, 1512, 982}}};
    auto d = planCapture(CaptureMode::display, 11, std::nullopt, std::nullopt, c, retina, 1);
    EXPECT_EQ(d.width, 1512);
    EXPECT_EQ(d.height, 982);
    auto a = planCapture(CaptureMode::area, 11, std::nullopt, QRectF(10, 20, 301.5, 200.25), c, retina, 1);
    EXPECT_EQ(a.width, 602);
    EXPECT_EQ(a.height, 400);
    EXPECT_DOUBLE_EQ(a.filter.pointPixelScale, 2);
    // The recorded region in root pixels.
    EXPECT_EQ(a.captureFrame, (capture::XRect {20, 40, 603, 401}));
}

TEST(CapturePlan, ChoicesThatCannotBeRecordedSayWhy)
{
    struct Case {
        CaptureMode mode;
        std::optional<uint32_t> window;
        std::optional<QRectF> area;
        bool noDisplays;
        const char* message;
    };
    const std::vector<Case> cases = {
        {CaptureMode::display, std::nullopt, std::nullopt, true, "No display found to record."},
        {CaptureMode::window, std::nullopt, std::nullopt, false, "That window is no longer available."},
        {CaptureMode::window, 777u, std::nullopt, false, "That window is no longer available."},
        {CaptureMode::area, std::nullopt, std::nullopt, false, "Pick an area first."},
        {CaptureMode::area, std::nullopt, QRectF(5000, 5000, 100, 100), false, "The selected area isn't on a display."},
    };
    for (const auto& c : cases) {
        auto listed = content();
        if (c.noDisplays)
            listed.displays.clear();
        try {
            planCapture(c.mode, 11, c.window, c.area, listed, screens, 999);
            ADD_FAILURE() << c.message << ": no error";
        } catch (const QuorbelError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

} // namespace
} // namespace quorbel::test
