// The camera mode a recording asks for, and the cameras listed.
#include "platform/capture/camera_input.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quorbel::test {
namespace {

using capture::CameraMode;

TEST(CameraModes, TheHighPresetIsTheLargestModeUpTo1080pAtLeast24fps)
{
    struct Case {
        const char* what;
        std::vector<CameraMode> modes;
        std::optional<CameraMode> chosen;
    };
    const CameraMode uhd {3840, 2160, 30, "mjpeg"}, fhdMjpeg30 {1920, 1080, 30, "mjpeg"},
        fhdYuyv5 {1920, 1080, 5, "yuyv422"}, fhdYuyv30 {1920, 1080, 30, "yuyv422"}, hd60 {1280, 720, 60, "mjpeg"},
        hd30 {1280, 720, 30, "mjpeg"}, vga15 {640, 480, 15, "yuyv422"};
    const std::vector<Case> cases = {
        {"largest within 1080p", {hd60, uhd, fhdMjpeg30, vga15}, fhdMjpeg30},
        {"too slow at 1080p", {fhdYuyv5, hd30}, hd30},
        {"faster rate at equal size", {hd30, hd60}, hd60},
        {"MJPEG before YUYV at equal size and rate", {fhdYuyv30, fhdMjpeg30}, fhdMjpeg30},
        {"nothing fast enough", {vga15, fhdYuyv5}, std::nullopt},
        {"no modes", {}, std::nullopt},
        {"24 fps counts", {{1280, 720, 24, "mjpeg"}}, CameraMode {1280, 720, 24, "mjpeg"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(capture::highPreset(c.modes), c.chosen) << c.what;
}

TEST(CameraModes, TheTestCameraIsListedFirst)
{
    setenv("QUORBEL_TESTCAMERA", "lavfi:testsrc2=size=320x240:rate=30", 1);
    const auto cameras = capture::listCameras();
    ASSERT_FALSE(cameras.empty());
    EXPECT_EQ(cameras.front().id, capture::kTestCameraID);
    EXPECT_EQ(cameras.front().name, "Test camera");
    EXPECT_EQ(cameras.front().format, "lavfi");
    EXPECT_EQ(cameras.front().url, "testsrc2=size=320x240:rate=30");
    // Without a format it is no camera (and says so once in the log).
    setenv("QUORBEL_TESTCAMERA", "testsrc2", 1);
    for (const auto& c : capture::listCameras())
        EXPECT_NE(c.id, capture::kTestCameraID);
    unsetenv("QUORBEL_TESTCAMERA");
    EXPECT_FALSE(capture::findCamera(capture::kTestCameraID));
}

} // namespace
} // namespace quorbel::test
