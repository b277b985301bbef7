// Frame statistics of a movie: the text from a list of times, and from
// movies made with the ffmpeg command line.
#include "platform/av/media_test_support.h"
#include "selfcheck/frame_stats.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quorbel::test {
namespace {

TEST(FrameStats, TextFromTimes)
{
    std::vector<double> sixty;
    for (int i = 0; i < 61; ++i)
        sixty.push_back(i / 60.0);
    std::vector<double> shuffled = sixty;
    std::reverse(shuffled.begin(), shuffled.end());
    std::swap(shuffled[3], shuffled[40]);
    struct Case {
        std::vector<double> times;
        const char* text;
    };
    const std::vector<Case> cases = {
        {sixty, "61 frames in 1.0 s = 60.0 fps, 0 gaps > 50 ms, longest 17 ms"},
        {shuffled, "61 frames in 1.0 s = 60.0 fps, 0 gaps > 50 ms, longest 17 ms"},
        {{0, 0.05}, "2 frames in 0.1 s = 20.0 fps, 0 gaps > 50 ms, longest 50 ms"}, // equal to 0.05 is no gap
        {{0, 0.06, 0.1, 0.3}, "4 frames in 0.3 s = 10.0 fps, 2 gaps > 50 ms, longest 200 ms"},
        {{2, 2}, "2 frames in 0.0 s = inf fps, 0 gaps > 50 ms, longest 0 ms"},
        {{1}, "too few frames"},
        {{}, "too few frames"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bench::frameStatsText(c.times), c.text);
}

TEST(FrameStats, TextFromMovies)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x48:r=60", "-frames:v", "61", "-c:v", "libx264", "-preset",
            "ultrafast", "-bf", "2", q(folder / "sixty.mov")});
    ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x48:r=30", "-frames:v", "1", "-c:v", "libx264", q(folder / "one.mov")});
    ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", q(folder / "sound.m4a")});
    EXPECT_EQ(Bench::frameStats(folder / "sixty.mov"), "61 frames in 1.0 s = 60.0 fps, 0 gaps > 50 ms, longest 17 ms");
    EXPECT_EQ(Bench::frameStats(folder / "one.mov"), "too few frames");
    EXPECT_EQ(Bench::frameStats(folder / "sound.m4a"), "no video");
    EXPECT_EQ(Bench::frameStats(folder / "missing.mov"), "no video");
}

} // namespace
} // namespace quorbel::test
