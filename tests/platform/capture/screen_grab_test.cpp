// The X side of capture on ./test's Xvfb: what the snapshot lists and what
// the grabber reads, against windows painted by another process.
#include "capture_support/x_test_support.h"
#include "platform/capture/screen_grabber.h"
#include "platform/capture/shareable_content.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quorbel::test {
namespace {

using namespace quorbel::capture;

const WindowInfo* findWindow(const ShareableContent& content, uint32_t id)
{
    for (const auto& w : content.windows)
        if (w.windowID == id)
            return &w;
    return nullptr;
}

TEST(ShareableContent, ListsTheDisplayAndOtherProcessesWindows)
{
    QUORBEL_NEEDS_X();
    Painter painter({"solid", "200", "150", "640", "360", "336699"});
    ASSERT_TRUE(painter.ready());
    const ShareableContent content = fetchShareableContent(6);
    ASSERT_FALSE(content.displays.empty());
    const DisplayInfo& d = content.displays.front();
    EXPECT_EQ(d.frame, (XRect {0, 0, 1920, 1080}));
    EXPECT_NE(d.displayID, 0u);
    EXPECT_EQ(d.displayID, displayIDForName(d.name)) << "stable: the same name gives the same ID";
    const WindowInfo* w = findWindow(content, painter.window());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->frame, (XRect {200, 150, 640, 360}));
    EXPECT_EQ(w->title, "painter solid");
    EXPECT_EQ(w->layer, 0);
    EXPECT_EQ(w->application.name, "Painter");
    EXPECT_EQ(w->application.processID, static_cast<uint32_t>(painter.pid()));
    EXPECT_TRUE(std::any_of(content.applications.begin(), content.applications.end(),
                            [&](const ApplicationInfo& a) { return a == w->application; }));
}

TEST(ShareableContent, DisplayIDsAreFnv1aAndNeverZero)
{
    EXPECT_EQ(displayIDForName(""), 2166136261u);
    EXPECT_EQ(displayIDForName("a"), 0xe40c292cu);
    EXPECT_NE(displayIDForName("HDMI-1"), displayIDForName("DP-1"));
}

TEST(ShareableContent, TheFirstOfAnswerAndTimeOutWins)
{
    // A late answer: the caller has the time-out error and the answer is dropped.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(
        {
            try {
                answerWithin<int>(
                    0.2, [] { std::this_thread::sleep_for(std::chrono::milliseconds(800)); return 1; }, "late");
            } catch (const QuorbelError& e) {
                EXPECT_EQ(e.message(), "late");
                throw;
            }
        },
        QuorbelError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
    // An answer first; an error of the work comes through as itself.
    EXPECT_EQ(answerWithin<int>(5, [] { return 7; }, "late"), 7);
    try {
        answerWithin<int>(5, []() -> int { throw QuorbelError("refused"); }, "late");
        ADD_FAILURE() << "no error";
    } catch (const QuorbelError& e) {
        EXPECT_EQ(e.message(), "refused");
    }
}

TEST(ScreenGrabber, ReadsRegionsAndCoveredWindowsWithoutThePointer)
{
    QUORBEL_NEEDS_X();
    Painter below({"quads", "100", "100", "800", "600"});
    Painter cover({"solid", "300", "300", "400", "300", "ff00ff"});
    ASSERT_TRUE(below.ready() && cover.ready());
    XClient x;
    x.move(500, 250); // over the red and green quarters: never in a picture

    ScreenGrabber grabber(2);
    EXPECT_TRUE(grabber.usesSharedMemory());
    grabber.useRegion({80, 90, 900, 700});
    auto region = grabber.grab();
    ASSERT_EQ(region.status, GrabResult::Status::ok) << region.error;
    const auto& r = *region.frame;
    ASSERT_EQ(r.width(), 900);
    struct Probe {
        int x, y;
        Rgb colour;
    };
    for (const Probe& p : std::vector<Probe> {{150, 150, {255, 0, 0}}, {850, 150, {0, 255, 0}},
                                               {150, 650, {0, 0, 255}}, {850, 650, {255, 255, 255}},
                                               {500, 450, {255, 0, 255}}}) {
        const Rgb got = pixelAt(r, p.x - 80, p.y - 90);
        EXPECT_TRUE(near(got, p.colour, 0)) << p.x << "," << p.y << ": " << got.r << " " << got.g << " " << got.b;
    }
    // No pointer: every pixel around it is the quarter's colour.
    for (int dy = -12; dy <= 24; ++dy)
        for (int dx = -12; dx <= 24; ++dx) {
            const int px = 500 + dx, py = 250 + dy;
            const Rgb want = px < 500 ? Rgb {255, 0, 0} : Rgb {0, 255, 0};
            ASSERT_TRUE(near(pixelAt(r, px - 80, py - 90), want, 0)) << px << "," << py;
        }

    // The covered window's own pixmap shows all of it.
    // Once redirected, the window repaints its covered part into its pixmap
    // when the server asks it to (an Expose): that takes the painter a tick.
    ScreenGrabber windowGrabber(2);
    windowGrabber.useWindow(below.window());
    GrabResult own;
    for (int i = 0; i < 100; ++i) {
        own = windowGrabber.grab();
        ASSERT_EQ(own.status, GrabResult::Status::ok) << own.error;
        if (near(pixelAt(*own.frame, 401, 301), {255, 255, 255}, 0))
            break;
        own = {};
        waitFor(0.02);
    }
    ASSERT_TRUE(own.frame) << "the covered part never showed";
    ASSERT_EQ(own.frame->width(), 800);
    EXPECT_TRUE(near(pixelAt(*own.frame, 399, 299), {255, 0, 0}, 0));
    EXPECT_TRUE(near(pixelAt(*own.frame, 401, 301), {255, 255, 255}, 0));
}

TEST(ScreenGrabber, AFullRingDropsAndAReleasedPictureFreesItsSegment)
{
    QUORBEL_NEEDS_X();
    ScreenGrabber grabber(2);
    grabber.useRegion({0, 0, 64, 64});
    auto a = grabber.grab();
    auto b = grabber.grab();
    ASSERT_EQ(a.status, GrabResult::Status::ok);
    ASSERT_EQ(b.status, GrabResult::Status::ok);
    EXPECT_EQ(grabber.grab().status, GrabResult::Status::ringFull);
    a.frame.reset();
    EXPECT_EQ(grabber.grab().status, GrabResult::Status::ok);
}

TEST(ScreenGrabber, RegionsAreClampedAndAClosedWindowIsGone)
{
    QUORBEL_NEEDS_X();
    ScreenGrabber grabber(2);
    grabber.useRegion({1800, 1000, 400, 400});
    EXPECT_EQ(grabber.width(), 120);
    EXPECT_EQ(grabber.height(), 80);
    EXPECT_EQ(grabber.grab().status, GrabResult::Status::ok);
    EXPECT_THROW(grabber.useRegion({3000, 0, 10, 10}), QuorbelError);

    uint32_t id = 0;
    ScreenGrabber windowGrabber(2);
    {
        Painter p({"solid", "10", "10", "100", "100", "00ff00"});
        ASSERT_TRUE(p.ready());
        id = p.window();
        windowGrabber.useWindow(id);
        EXPECT_EQ(windowGrabber.grab().status, GrabResult::Status::ok);
    }
    // The painter is gone, and its window with it.
    GrabResult::Status status = GrabResult::Status::ok;
    for (int i = 0; i < 100 && status != GrabResult::Status::sourceGone; ++i) {
        status = windowGrabber.grab().status;
        waitFor(0.05);
    }
    EXPECT_EQ(status, GrabResult::Status::sourceGone);
}

} // namespace
} // namespace quorbel::test
