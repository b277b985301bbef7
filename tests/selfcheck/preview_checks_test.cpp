// The preview and proxy checks on the real executable, on takes made here.

#include "platform/av/media_test_support.h"
#include "selfcheck/preview_checks.h"
#include "selfcheck/run_quorbel.h"

#include <QTemporaryDir>

#include <regex>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

fs::path takeIn(const QTemporaryDir& dir)
{
    const fs::path take = fs::path(dir.path().toStdString()) / "Take 1";
    fs::create_directories(take);
    return take;
}

} // namespace

TEST(PreviewCheck, PlaysAboutThreeSecondsWithAndWithoutMusic)
{
    QTemporaryDir dir;
    const fs::path take = takeIn(dir);
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360:r=30:d=10", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
            "yuv420p", q(take / "screen.mov")});
    ffmpeg({"-f", "lavfi", "-i", "sine=f=220:d=8", "-c:a", "aac", q(take / "music-0a1b2c3d.m4a")});
    std::ofstream(take / "edits.json")
        << R"({"cuts":[{"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","start":4.0,"end":5.0}],)"
        << R"("music":{"file":"music-0a1b2c3d.m4a","title":"Tone","start":0,"volume":0.8,"duck":false,"fade":true}})";
    const RunResult run = runQuorbel({}, {{"QUORBEL_PREVIEWCHECK", take.string()}}, 120000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[0], "previewcheck: music=false spans=2 duration=9.00 tracks=[vide:9.0] status=1 error=none");
    EXPECT_EQ(lines[2], "previewcheck: music=true spans=2 duration=9.00 tracks=[vide:9.0 soun:9.0] status=1 error=none")
        << "one more sound track with the music";
    const std::regex played(R"(previewcheck: played from 2\.0s to ([0-9.]+)s, frames ([0-9]+), status=1 error=none)");
    for (const size_t i : {1u, 3u}) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, played)) << lines[i];
        // About three seconds and 58 of 60 looks with a new frame on a quiet
        // machine; a busy one starts later and drops late frames, so only
        // playing forwards, within the three seconds, is required here.
        const double to = std::stod(m[1]);
        EXPECT_GT(to, 2.0) << "it played";
        EXPECT_LE(to, 5.2);
        EXPECT_GE(std::stoi(m[2]), 1) << "new frames came";
    }
}

TEST(ProxyCheck, TheCopyLooksTheSameAndSeeksFaster)
{
    QTemporaryDir dir;
    const fs::path take = takeIn(dir);
    // Wider than a copy's 1920, key frames 4 s apart, every pixel changing
    // from frame to frame.
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=2240x1260:r=30:d=6,hue=H=PI*t", "-c:v", "libx264", "-preset",
            "ultrafast", "-g", "120", "-pix_fmt", "yuv420p", q(take / "screen.mov")});
    const RunResult run = runQuorbel({}, {{"QUORBEL_PROXYCHECK", take.string()}}, 300000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 6u) << run.out;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(proxycheck: made in [0-9]+\.[0-9]s, [0-9]+ MB)"))) << lines[0];
    const std::regex difference(R"(proxycheck: frame at ([0-9.]+)s, mean difference ([0-9.]+) / 255)");
    const char* times[] = {"5.0", "3.0", "3.0"};
    for (int i = 0; i < 3; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[1 + i], m, difference)) << lines[1 + i];
        EXPECT_EQ(m[1], times[i]);
        EXPECT_LE(std::stod(m[2]), 1.0);
    }
    // The measure tells one frame from the next.
    const QImage now = Bench::pixels(Bench::frame(take / "screen.mov", 3.0));
    const QImage next = Bench::pixels(Bench::frame(take / "screen.mov", 3.0 + 1.0 / 30));
    EXPECT_GE(Bench::meanDifference(now, next), 2.0);

    const std::regex seek(R"(proxycheck: (original|copy): seek ([0-9]+) ms each, playback ([0-9]+) fps \(([0-9]+) frames\))");
    std::smatch original, copy;
    ASSERT_TRUE(std::regex_match(lines[4], original, seek)) << lines[4];
    ASSERT_TRUE(std::regex_match(lines[5], copy, seek)) << lines[5];
    EXPECT_EQ(original[1], "original");
    EXPECT_EQ(copy[1], "copy");
    EXPECT_LT(std::stod(copy[2]), std::stod(original[2])) << "the copy seeks faster";
    // 20 s from a third of 6 s: the read stops at the end, 4 s of 30 fps.
    EXPECT_EQ(std::stoi(original[4]), 120);
    EXPECT_EQ(std::stoi(copy[4]), 120);
    const auto probe = ffprobe(take / "proxy.mov");
    EXPECT_EQ(probe["streams"][0]["width"], 1920);
}
