// The export quality check on the real executable: a noisy screen with sound
// and music in its edits, made here; every file it writes read back.

#include "platform/av/media_test_support.h"
#include "pipeline/video_composition.h"
#include "selfcheck/run_quorbel.h"
#include "selfcheck/synthetic_clip.h"

#include <QImage>
#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <regex>
#include <set>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

constexpr int kRunTimeoutMs = 60 * 60 * 1000;

std::set<std::string> filesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

struct MatrixRun {
    std::int64_t height;
    bool hevc;
    ExportQuality quality;
    std::string name;
};

std::vector<MatrixRun> matrix()
{
    std::vector<MatrixRun> runs;
    for (const std::int64_t height : {1080, 2160})
        for (const bool hevc : {false, true})
            for (const auto& [quality, word] : {std::pair {ExportQuality::best, "best"},
                                                {ExportQuality::balanced, "balanced"},
                                                {ExportQuality::small, "small"}})
                runs.push_back({height, hevc, quality,
                                "q-" + std::to_string(height) + (hevc ? "-hevc-" : "-h264-") + word});
    return runs;
}

std::string oneDecimal(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

} // namespace

// A 3.5 s take, checked from 0.5 s for a length of 20 s: the stretch stops at
// the take's end, so every estimate is of 3.0 s.
TEST(QualityCheck, TwelveExportsTheirEstimatesTheMusicMixAndTheCancel)
{
    QTemporaryDir dir;
    const fs::path take = fs::path(dir.path().toStdString()) / "Take 1";
    const fs::path out = fs::path(dir.path().toStdString()) / "out" / "quality";
    fs::create_directories(take);
    Bench::writeClip(take / "noise.mov", 1920, 1200, 60, 3.5);
    ffmpeg({"-i", q(take / "noise.mov"), "-f", "lavfi", "-i", "sine=f=220:d=3.5", "-map", "0:v", "-map", "1:a",
            "-c:v", "copy", "-c:a", "aac", q(take / "screen.mov")});
    fs::remove(take / "noise.mov");
    ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=8", "-c:a", "aac", q(take / "music-0a1b2c3d.m4a")});
    std::ofstream(take / "edits.json")
        << R"({"music":{"file":"music-0a1b2c3d.m4a","title":"Tone","start":0,"volume":0.8,"duck":true,"fade":false}})";

    const RunResult run
        = runQuorbel({}, {{"QUORBEL_QUALITYCHECK", take.string() + ":" + out.string() + ":20:0.5"}}, kRunTimeoutMs);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 14u) << run.out;

    const std::regex measured(R"((\S+)  ([ \d]{3}\d)x(\d+) *(\d+) fps (\d+\.\d) s audio:(\d+)  )"
                              R"( *(\d+\.\d) MB \(est  *(\d+\.\d) MB, ([+-]\d+)%\)  took \d+\.\d s)");
    const auto runs = matrix();
    std::map<std::string, double> bytesOf;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const MatrixRun& r = runs[i];
        SCOPED_TRACE(r.name);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, measured)) << lines[i];
        EXPECT_EQ(m[1], r.name) << "in the matrix's order";
        const int width = r.height == 1080 ? 1920 : 3840;
        EXPECT_EQ(std::stoi(m[2]), width);
        EXPECT_EQ(std::stoi(m[3]), r.height);
        EXPECT_EQ(m[4], "60");
        EXPECT_EQ(m[5], "3.0") << "the stretch, not the length asked for";
        EXPECT_EQ(m[6], "1");

        // The size on disk against the rule's estimate for 3.0 s.
        const fs::path movie = out / (r.name + ".mp4");
        const double bytes = static_cast<double>(fs::file_size(movie));
        bytesOf[r.name] = bytes;
        EditSettings settings;
        settings.exportHeight = r.height;
        settings.exportHEVC = r.hevc;
        settings.exportQuality = r.quality;
        const double estimate = CompositionBuilder::estimatedExportBytes(settings, 3.0);
        EXPECT_EQ(std::stod(m[7]), std::stod(oneDecimal(bytes / 1e6)));
        EXPECT_EQ(std::stod(m[8]), std::stod(oneDecimal(estimate / 1e6)));
        EXPECT_NEAR(bytes / estimate, 1.0, 0.35);
        EXPECT_NEAR(std::stod(m[9]), (bytes / estimate - 1) * 100, 0.5 + 1e-9);

        const auto probe = ffprobe(movie);
        ASSERT_TRUE(probe.contains("streams"));
        int audio = 0;
        for (const auto& stream : probe["streams"]) {
            if (stream["codec_type"] == "audio") {
                ++audio;
                EXPECT_EQ(stream["codec_name"], "aac");
                continue;
            }
            EXPECT_EQ(stream["codec_tag_string"], r.hevc ? "hvc1" : "avc1");
            if (!r.hevc) {
                EXPECT_EQ(stream["profile"], "High");
            }
            EXPECT_EQ(stream["width"], width);
            EXPECT_EQ(stream["height"], r.height);
            EXPECT_EQ(stream["r_frame_rate"], "60/1");
            EXPECT_EQ(stream["color_primaries"], "bt709");
            EXPECT_EQ(stream["color_transfer"], "bt709");
            EXPECT_EQ(stream["color_space"], "bt709");
            EXPECT_NEAR(std::stod(stream["duration"].get<std::string>()), 3.0, 1.0 / 60 + 1e-6);
        }
        EXPECT_EQ(audio, 1);
        // The still at the movie's own size.
        EXPECT_EQ(QImage(q(out / (r.name + ".png"))).size(), QSize(width, static_cast<int>(r.height)));
    }
    // The rule's sample: run 1 is 1920 × 1080 × 60 × 0.08 × 1.6 bit/s of video
    // and 160,000 of sound, for 3 s: 6,031,968 bytes.
    EXPECT_TRUE(lines[0].find("(est    6.0 MB,") != std::string::npos) << lines[0];

    // Better quality weighs more at each size and codec; HEVC weighs less.
    for (const char* group : {"q-1080-h264-", "q-1080-hevc-", "q-2160-h264-", "q-2160-hevc-"}) {
        const std::string g = group;
        EXPECT_GT(bytesOf[g + "best"], bytesOf[g + "balanced"]) << g;
        EXPECT_GT(bytesOf[g + "balanced"], bytesOf[g + "small"]) << g;
    }
    for (const char* height : {"1080", "2160"})
        for (const char* quality : {"best", "balanced", "small"}) {
            const std::string h = std::string("q-") + height;
            EXPECT_LT(bytesOf[h + "-hevc-" + quality], bytesOf[h + "-h264-" + quality]) << height << quality;
        }

    // The music mix: one sound track holding the voice and the music.
    EXPECT_EQ(lines[12], "music mix: mix set, audio tracks 1, 3.0 s");
    const auto mixProbe = ffprobe(out / "q-music-mix.mp4");
    ASSERT_TRUE(mixProbe.contains("streams"));
    EXPECT_EQ(mixProbe["streams"].size(), 2u);
    EXPECT_EQ(mixProbe["streams"][0]["height"], 1080);
    const auto mix = soundOf(out / "q-music-mix.mp4");
    const auto plain = soundOf(out / "q-1080-h264-balanced.mp4");
    // Sines of amplitude 0.125; the music at 0.8, sunk to 30 % under the voice.
    EXPECT_GT(toneLevel(mix, 8000, 220), 0.06) << "the take's own sound";
    EXPECT_GT(toneLevel(mix, 8000, 440), 0.015) << "the music";
    EXPECT_LT(toneLevel(plain, 8000, 440), 0.003) << "no music in the matrix's files";

    // The cancel stopped the export and left nothing of it behind.
    EXPECT_EQ(lines[13], "cancel: stopped (CancellationError)");
    std::set<std::string> expected {"q-music-mix.mp4"};
    for (const MatrixRun& r : runs) {
        expected.insert(r.name + ".mp4");
        expected.insert(r.name + ".png");
    }
    EXPECT_EQ(filesIn(out), expected) << "no q-cancelled.mp4 and no temporary file";
}

TEST(QualityCheck, ATakeWithoutAScreenFailsInOneLine)
{
    QTemporaryDir dir;
    const fs::path take = fs::path(dir.path().toStdString()) / "Take 1";
    const fs::path out = fs::path(dir.path().toStdString()) / "out";
    fs::create_directories(take);
    const RunResult run
        = runQuorbel({}, {{"QUORBEL_QUALITYCHECK", take.string() + ":" + out.string() + ":3"}}, 120000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.out, "qualitycheck failed: Couldn't open \"screen.mov\". The file is missing.\n");
    EXPECT_EQ(run.status, 1) << "a failure line was printed";
    EXPECT_TRUE(fs::is_directory(out)) << "the output folder is made before the check runs";
    EXPECT_TRUE(filesIn(out).empty());
}
