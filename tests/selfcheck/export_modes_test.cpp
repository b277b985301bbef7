// The benchmark's export modes on a take that already has its movies: the
// timed MP4 matrix with its cancelled export, and the timed GIF.
#include "platform/av/media_test_support.h"
#include "selfcheck/run_quorbel.h"
#include "selfcheck/synthetic_clip.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace quorbel::test {
namespace {

constexpr int kRunTimeoutMs = 40 * 60 * 1000;

class BenchExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path().toStdString();
        Bench::writeClip(folder_ / "screen.mov", 2560, 1600, 60, 5);
        Bench::writeClip(folder_ / "capture.mov", 1280, 720, 30, 5);
    }
    QTemporaryDir dir_;
    std::filesystem::path folder_;
};

TEST_F(BenchExports, MP4MatrixAndCancel)
{
    const auto result = runQuorbel({"--bench", q(folder_), "--export"}, {}, kRunTimeoutMs);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.status, 0) << result.err;
    const auto lines = result.lines();
    ASSERT_EQ(lines.size(), 5u) << result.out;
    const std::regex exportLine(R"(export (camera|lens  ) (H\.264|HEVC)  \d+\.\d\d s for 5 s of video  )"
                                R"([ \d]{2}\d\.\d MB  codec (avc1|hvc1)  60 fps)");
    const struct {
        const char* prefix;
        const char* file;
        const char* codec;
        const char* tag;
    } rows[] = {
        {"export camera H.264 ", "export-camera-h264.mp4", "h264", "avc1"},
        {"export camera HEVC ", "export-camera-hevc.mp4", "hevc", "hvc1"},
        {"export lens   H.264 ", "export-lens-h264.mp4", "h264", "avc1"},
        {"export lens   HEVC ", "export-lens-hevc.mp4", "hevc", "hvc1"},
    };
    for (size_t i = 0; i < 4; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, exportLine)) << lines[i];
        EXPECT_TRUE(lines[i].starts_with(rows[i].prefix)) << lines[i];
        EXPECT_EQ(m[3].str(), rows[i].tag);
        const auto probe = ffprobe(folder_ / rows[i].file);
        ASSERT_TRUE(probe.is_object()) << rows[i].file;
        EXPECT_EQ(probe["streams"][0]["codec_name"], rows[i].codec);
        EXPECT_EQ(probe["streams"][0]["codec_tag_string"], rows[i].tag);
        EXPECT_EQ(probe["streams"][0]["width"], 1920);
        EXPECT_EQ(probe["streams"][0]["height"], 1080);
    }
    EXPECT_TRUE(lines[4] == "cancel after 0.3 s: finished anyway"
                || lines[4].starts_with("cancel after 0.3 s: threw CancellationError: "))
        << lines[4];
}

TEST_F(BenchExports, GIF)
{
    const auto result = runQuorbel({"--bench", q(folder_), "--gif"}, {}, kRunTimeoutMs);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::regex gifLine(R"(gif: \d+\.\d\d s, \d+\.\d MB, 75 frames, 854x480\n)");
    EXPECT_TRUE(std::regex_match(result.out, gifLine)) << result.out;

    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=nb_read_frames,width,height", "-of", "csv=p=0", q(folder_ / "export.gif")});
    probe.waitForFinished(60000);
    EXPECT_EQ(probe.readAllStandardOutput().trimmed().toStdString(), "854,480,75");
}

TEST_F(BenchExports, RealPointerRecordOnlyWhenAskedWithOne)
{
    auto dump = [&](const char* name, const std::map<std::string, std::string>& environment) {
        const auto out = std::filesystem::path(dir_.path().toStdString()) / name;
        const auto result = runQuorbel({"--bench", q(folder_), "--frames", q(out)}, environment, kRunTimeoutMs);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "frames written to " + out.string() + "\n");
        return readBytes(out / "camera-1.5.png");
    };
    const std::string synthetic = dump("synthetic", {});
    ASSERT_FALSE(synthetic.empty());
    // A damaged record is passed over in silence.
    std::ofstream(folder_ / "meta.json") << "{not json";
    EXPECT_EQ(dump("damaged", {{"QUORBEL_REALMETA", "1"}}), synthetic);
    // A readable record: the pointer parked in a corner, no clicks, no keys.
    std::ofstream(folder_ / "meta.json", std::ios::trunc)
        << R"({"created":700000000,"captureOffset":0,"clicks":[],"cursor":[{"t":0,"x":0.05,"y":0.05},)"
           R"({"t":5,"x":0.05,"y":0.05}],"cursorHidden":true,"keys":[],"typing":[]})";
    EXPECT_EQ(dump("not-one", {{"QUORBEL_REALMETA", "true"}}), synthetic);
    EXPECT_NE(dump("real", {{"QUORBEL_REALMETA", "1"}}), synthetic);
}

} // namespace
} // namespace quorbel::test
