// The benchmark run end to end on the real executable: a fresh folder gets a
// synthetic take, the colour line and the four table rows; later runs reuse
// the take for the frame dump and the exports.
#include "platform/av/media_test_support.h"
#include "support/test_support.h"
#include "selfcheck/run_quorbel.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <regex>

namespace quorbel::test {
namespace {

constexpr int kRunTimeoutMs = 40 * 60 * 1000;

struct HashLine {
    int frames = 0;
    std::string hash;
};

TEST(RenderBenchmark, FreshFolderThenReuse)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = std::filesystem::path(dir.path().toStdString()) / "nested" / "take";

    const auto first = runQuorbel({"--bench", q(folder)}, {{"QUORBEL_HASH", "1"}}, kRunTimeoutMs);
    ASSERT_TRUE(first.finished);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const auto lines = first.lines();
    ASSERT_EQ(lines.size(), 19u) << first.out;
    EXPECT_EQ(lines[0], "making synthetic take\u2026");

    std::smatch m;
    const std::regex colour(R"(colour check \(BGRA vs YUV input\): mean diff (\d+\.\d{3}) / 255, max (\d+))");
    ASSERT_TRUE(std::regex_match(lines[1], m, colour)) << lines[1];
    EXPECT_LE(std::stod(m[1].str()), 1.0);

    // The warm-up, then per row three runs and the row itself.
    const std::regex hashLine(R"(  frames (\d+) hash ([0-9a-f]{16}))");
    const std::regex row(R"((camera zoom |lens zoom   ) (preview |export  ) median [ \d]{3}\d\.\d fps   )"
                         R"(\(runs (\d+\.\d) / (\d+\.\d) / (\d+\.\d)\)   CPU \d+\.\d\d ms/frame)");
    auto hashAt = [&](size_t i) {
        std::smatch h;
        EXPECT_TRUE(std::regex_match(lines[i], h, hashLine)) << lines[i];
        return h.empty() ? HashLine {} : HashLine {std::stoi(h[1].str()), h[2].str()};
    };
    const HashLine warmUp = hashAt(2);
    const char* rows[] = {"camera zoom  preview ", "camera zoom  export  ", "lens zoom    preview ",
                          "lens zoom    export  "};
    std::vector<HashLine> rowHashes;
    for (int r = 0; r < 4; ++r) {
        const size_t base = 3 + size_t(r) * 4;
        const HashLine a = hashAt(base), b = hashAt(base + 1), c = hashAt(base + 2);
        // The same document and size render the same pictures every time.
        EXPECT_EQ(a.hash, b.hash) << "row " << r;
        EXPECT_EQ(a.hash, c.hash) << "row " << r;
        EXPECT_EQ(a.frames, r % 2 == 0 ? 150 : 300) << "row " << r;
        rowHashes.push_back(a);
        ASSERT_TRUE(std::regex_match(lines[base + 3], m, row)) << lines[base + 3];
        EXPECT_TRUE(lines[base + 3].starts_with(rows[r])) << lines[base + 3];
        EXPECT_LE(std::stod(m[3].str()), std::stod(m[4].str()));
        EXPECT_LE(std::stod(m[4].str()), std::stod(m[5].str()));
    }
    EXPECT_EQ(warmUp.hash, rowHashes[0].hash);
    EXPECT_NE(rowHashes[0].hash, rowHashes[2].hash); // the lens changes the picture

    // The synthetic take itself.
    const auto screen = ffprobe(folder / "screen.mov");
    ASSERT_TRUE(screen.is_object());
    EXPECT_EQ(screen["streams"].size(), 1u);
    EXPECT_EQ(screen["streams"][0]["codec_name"], "h264");
    EXPECT_EQ(screen["streams"][0]["width"], 2560);
    EXPECT_EQ(screen["streams"][0]["height"], 1600);
    EXPECT_EQ(screen["streams"][0]["nb_frames"], "300");
    EXPECT_EQ(screen["format"]["tags"]["major_brand"], "qt  ");
    const auto capture = ffprobe(folder / "capture.mov");
    ASSERT_TRUE(capture.is_object());
    EXPECT_EQ(capture["streams"][0]["width"], 1280);
    EXPECT_EQ(capture["streams"][0]["nb_frames"], "150");
    EXPECT_EQ(pendingFiles(folder), 0);
    const auto written = std::filesystem::last_write_time(folder / "screen.mov");

    // A second run reuses the take: the frame dump of both documents.
    const auto frames = std::filesystem::path(dir.path().toStdString()) / "dump" / "deeper";
    const auto second = runQuorbel({"--bench", q(folder), "--frames", q(frames)}, {}, kRunTimeoutMs);
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, "frames written to " + frames.string() + "\n");
    EXPECT_EQ(std::filesystem::last_write_time(folder / "screen.mov"), written);
    for (const char* variant : {"camera", "lens"})
        for (const char* t : {"0.02", "0.45", "0.7", "1.5", "2.5", "3.2"}) {
            const auto file = frames / (std::string(variant) + "-" + t + ".png");
            QImage picture(q(file));
            EXPECT_EQ(picture.size(), QSize(1920, 1080)) << file;
        }
}

} // namespace
} // namespace quorbel::test
