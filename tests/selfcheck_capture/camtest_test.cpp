// The capture test run as a person runs it: the real executable with
// --camtest, on ./test's display and null sink, with the test camera.
#include "capture_support/x_test_support.h"
#include "platform/av/media_test_support.h"
#include "selfcheck/run_quorbel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <regex>

namespace quorbel::test {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> captureEnvironment(const std::string& modes, bool setModes = true)
{
    std::map<std::string, std::string> env {{"DISPLAY", std::getenv("DISPLAY") ? std::getenv("DISPLAY") : ""},
                                            {"QUORBEL_TESTCAMERA", "lavfi:testsrc2=size=640x360:rate=30"}};
    if (setModes)
        env["CAMTEST_MODES"] = modes;
    return env;
}

const std::regex kStats(R"(\d+ frames in \d+\.\d s = \d+\.\d fps, \d+ gaps > 50 ms, longest \d+ ms)");

TEST(CamTest, RecordsEachModeAndReportsItsFrames)
{
    QUORBEL_NEEDS_X();
    QTemporaryDir dir;
    const fs::path folder = fs::path(dir.path().toStdString()) / "made" / "here";
    const auto r = runQuorbel({"--bench", "/nowhere", "--camtest", q(folder)},
                              captureEnvironment(",camera+area,,preview,"), 120000);
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 4u) << r.out << r.err;
    EXPECT_EQ(lines[0].rfind("camera: Test camera, mic: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0], "camera: Test camera, mic: none") << "the null sink's microphone";
    std::smatch m;
    EXPECT_EQ(lines[1].rfind("  screen file: ", 0), 0u);
    EXPECT_TRUE(std::regex_search(lines[1], m, kStats)) << lines[1];
    EXPECT_EQ(lines[2].rfind("camera+area: ", 0), 0u);
    EXPECT_TRUE(std::regex_search(lines[2], m, kStats)) << lines[2];
    EXPECT_EQ(lines[3].rfind("preview: ", 0), 0u);
    EXPECT_EQ(readBytes(folder / "camtest.txt"), r.out);
    // Only the camera movies and the log stay.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"camera-camera+area.mov", "camera-preview.mov", "camtest.txt"}));
    const auto probe = ffprobe(folder / "camera-camera+area.mov");
    ASSERT_EQ(probe["streams"].size(), 2u);
    EXPECT_EQ(probe["streams"][0]["codec_name"], "h264");
    EXPECT_EQ(probe["streams"][1]["codec_name"], "aac");
}

TEST(CamTest, NoModesNoWindowAndNoCamera)
{
    QUORBEL_NEEDS_X();
    QTemporaryDir dir;
    const QString folder = dir.path();
    // No modes: the camera line alone.
    auto r = runQuorbel({"--camtest", folder}, captureEnvironment(",,"), 60000);
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.lines().size(), 1u) << r.out;
    // A window mode where no window is wider than 600 points.
    Painter narrow({"solid", "10", "10", "600", "400", "00ff00"});
    ASSERT_TRUE(narrow.ready());
    r = runQuorbel({"--camtest", folder}, captureEnvironment("Screen window"), 60000);
    ASSERT_EQ(r.lines().size(), 2u) << r.out << r.err;
    EXPECT_EQ(r.lines()[1], "no window");
    EXPECT_EQ(r.status, 0);
    // A mode whose only screen word has a capital letter records no screen.
    r = runQuorbel({"--camtest", folder}, captureEnvironment("Screen"), 60000);
    ASSERT_EQ(r.lines().size(), 2u) << r.out;
    EXPECT_EQ(r.lines()[1].rfind("Screen: ", 0), 0u);
    // No camera at all (the test camera unset; this machine has no camera node).
    bool nodes = false;
    for (const auto& e : fs::directory_iterator("/dev"))
        nodes = nodes || e.path().filename().string().rfind("video", 0) == 0;
    if (!nodes) {
        auto env = captureEnvironment("camera");
        env.erase("QUORBEL_TESTCAMERA");
        r = runQuorbel({"--camtest", folder}, env, 60000);
        EXPECT_EQ(r.out, "no built-in camera\n");
    }
}

} // namespace
} // namespace quorbel::test
