// The synthetic clip as written to disk, and the colour check run on it.
#include "platform/av/asset.h"
#include "platform/av/media_test_support.h"
#include "support/test_support.h"
#include "platform/av/video_reader.h"
#include "selfcheck/colour_check.h"
#include "selfcheck/synthetic_clip.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace quorbel::test {
namespace {

std::vector<std::uint8_t> drawn(int width, int height, long long index)
{
    std::vector<std::uint8_t> bgra(size_t(width) * height * 4);
    Bench::drawClipFrame(bgra.data(), width * 4, width, height, index);
    return bgra;
}

double meanDifference(const av::VideoFrame& decoded, const std::vector<std::uint8_t>& expected)
{
    double sum = 0;
    const int w = decoded.width(), h = decoded.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x) {
            if (x % 4 == 3)
                continue;
            sum += std::abs(int(decoded.plane(0)[y * decoded.stride(0) + x]) - int(expected[size_t(y) * w * 4 + x]));
        }
    return sum / (double(w) * h * 3);
}

TEST(SyntheticClip, FramesTimesAndPictures)
{
    QTemporaryDir dir;
    const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "clip.mp4";
    std::ofstream(file) << "an older file";
    Bench::writeClip(file, 320, 200, 30, 1.2);

    // A QuickTime movie whatever the name says, H.264, 36 frames at exactly i/30 s.
    const auto probe = ffprobe(file);
    ASSERT_TRUE(probe.is_object());
    EXPECT_EQ(probe["format"]["tags"]["major_brand"], "qt  ");
    ASSERT_EQ(probe["streams"].size(), 1u);
    EXPECT_EQ(probe["streams"][0]["codec_name"], "h264");
    EXPECT_EQ(probe["streams"][0]["width"], 320);
    QProcess packets;
    packets.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=time_base:packet=pts",
                              "-of", "csv=p=0", q(file)});
    packets.waitForFinished(60000);
    std::vector<long long> pts;
    long long tbNum = 0, tbDen = 0;
    for (const auto& line : packets.readAllStandardOutput().split('\n')) {
        if (line.contains('/')) {
            const auto parts = line.trimmed().split('/');
            tbNum = parts[0].toLongLong();
            tbDen = parts[1].toLongLong();
        } else if (!line.trimmed().isEmpty()) {
            pts.push_back(line.trimmed().toLongLong());
        }
    }
    std::sort(pts.begin(), pts.end());
    ASSERT_EQ(pts.size(), 36u);
    ASSERT_GT(tbDen, 0);
    for (size_t i = 0; i < pts.size(); ++i)
        EXPECT_EQ(pts[i] * tbNum * 30, static_cast<long long>(i) * tbDen) << "frame " << i;

    // Decoded pictures match the drawing of their own index, and move.
    const auto asset = av::Asset::open(file);
    av::VideoTrackReader reader(asset->tracks(av::MediaKind::video).front(), av::VideoTrackReader::Options {});
    for (int i = 0; i < 8; ++i) {
        const auto frame = reader.next();
        ASSERT_TRUE(frame);
        if (i == 7) {
            EXPECT_LT(meanDifference(*frame, drawn(320, 200, 7)), 6.0);
            EXPECT_GT(meanDifference(*frame, drawn(320, 200, 6)), 30.0);
        }
    }
    EXPECT_EQ(pendingFiles(file.parent_path()), 0);

    // The same seed gives the same pictures.
    EXPECT_EQ(drawn(64, 48, 3), drawn(64, 48, 3));
}

TEST(SyntheticClip, RefusedArgumentsLeaveTheOldFile)
{
    QTemporaryDir dir;
    const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "clip.mov";
    std::ofstream(file) << "keep me";
    EXPECT_THROW(Bench::writeClip(file, 321, 200, 30, 1), QuorbelError);
    EXPECT_THROW(Bench::writeClip(file, 320, 200, 0, 1), QuorbelError);
    EXPECT_THROW(Bench::writeClip(file, 320, 200, 30, std::numeric_limits<double>::quiet_NaN()), QuorbelError);
    EXPECT_THROW(Bench::writeClip(file, 320, 200, 30, -1), QuorbelError);
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "keep me");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST(ColourCheck, ComparesYuvAndBgraInput)
{
    QTemporaryDir dir;
    const std::filesystem::path shortClip = std::filesystem::path(dir.path().toStdString()) / "short.mov";
    Bench::writeClip(shortClip, 640, 400, 30, 1); // 30 frames: no 31st
    try {
        Bench::colorCheck(shortClip);
        ADD_FAILURE() << "a 30-frame movie has no frame to compare";
    } catch (const QuorbelError& error) {
        EXPECT_EQ(error.message(), "no frame");
    }

    const std::filesystem::path clip = std::filesystem::path(dir.path().toStdString()) / "clip.mov";
    Bench::writeClip(clip, 1280, 800, 60, 0.6);
    testing::internal::CaptureStdout();
    Bench::colorCheck(clip);
    const std::string out = testing::internal::GetCapturedStdout();
    std::smatch m;
    const std::regex line(R"(colour check \(BGRA vs YUV input\): mean diff (\d+\.\d{3}) / 255, max (\d+)\n)");
    ASSERT_TRUE(std::regex_match(out, m, line)) << out;
    const double mean = std::stod(m[1].str());
    // Two real conversions of one picture: close, but not the same code path.
    EXPECT_LE(mean, 1.0);
    EXPECT_GT(std::stoi(m[2].str()), 0);
}

} // namespace
} // namespace quorbel::test
