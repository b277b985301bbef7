// The frame sampler on movies made at test time: which frames it analyses,
// what it says of them, and how it ends on a damaged file or a cancel.

#include "media/frame_sampler.h"

#include "platform/av/asset.h"
#include "platform/av/media_test_support.h"

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

struct Folder {
    QTemporaryDir dir;
    fs::path file(const std::string& name) const { return fs::path(dir.path().toStdString()) / name; }
};

// A still grey movie.
void stillMovie(const fs::path& path, double seconds, int fps, QStringList extra = {})
{
    QStringList args {"-f", "lavfi", "-i", QString("color=c=gray:s=64x36:r=%1:d=%2").arg(fps).arg(seconds)};
    args << extra << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p" << q(path);
    ffmpeg(args);
}

// A lossless grey movie of 256 × 160 whose frames are given as one level per
// frame, with cell (column 3, row 4) of the 32 × 20 grid raised by `cell[i]`.
// Marked full range, so its levels are read back as written.
void greyMovie(const fs::path& path, const std::vector<int>& level, const std::vector<int>& cell, int fps)
{
    const fs::path raw = path.parent_path() / "frames.yuv";
    {
        std::ofstream out(raw, std::ios::binary);
        for (size_t i = 0; i < level.size(); ++i) {
            for (int y = 0; y < 160; ++y)
                for (int x = 0; x < 256; ++x) {
                    const bool inCell = x / 8 == 3 && y / 8 == 4;
                    out.put(static_cast<char>(level[i] + (inCell ? cell[i] : 0)));
                }
            for (int c = 0; c < 2 * 128 * 80; ++c)
                out.put(static_cast<char>(128));
        }
    }
    ffmpeg({"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "256x160", "-r", QString::number(fps), "-i", q(raw),
            "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-color_range", "pc", q(path)});
}

// The mean of a picture's first plane.
int meanLuma(const av::VideoFrame& f)
{
    int64_t sum = 0;
    for (int y = 0; y < f.height(); ++y)
        for (int x = 0; x < f.width(); ++x)
            sum += f.plane(0)[static_cast<ptrdiff_t>(y) * f.stride(0) + x];
    return static_cast<int>(sum / std::max(1, f.width() * f.height()));
}

// The frame index that indexPicture() drew, read from a luma picture.
int lumaIndex(const av::VideoFrame& f)
{
    int index = 0;
    for (int b = 0; b < kIndexBits; ++b) {
        const int x = (b * kBlock + kBlock / 2) * f.width() / (kIndexBits * kBlock);
        const int v = f.plane(0)[static_cast<ptrdiff_t>(f.height() / 2) * f.stride(0) + x];
        index = index * 2 + (v >= 128 ? 1 : 0);
    }
    return index;
}

} // namespace

TEST(FrameSampler, AStillPictureIsAnalysedOnceEveryMaxGap)
{
    Folder d;
    stillMovie(d.file("still.mov"), 10, 30);
    std::vector<double> progress;
    const auto reading = FrameSampler::read(d.file("still.mov"), 0.2, 2.0, 1,
                                            [&](double p) { progress.push_back(p); }, meanLuma);
    EXPECT_NEAR(reading.duration, 10, 0.05);
    const double expectedT[] = {0, 2, 4, 6, 8};
    const double expectedPrev[] = {0, 1.8, 3.8, 5.8, 7.8};
    ASSERT_EQ(reading.results.size(), std::size(expectedT));
    for (size_t i = 0; i < reading.results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(reading.results[i].t, expectedT[i], 0.02);
        EXPECT_NEAR(reading.results[i].prev, expectedPrev[i], 0.02);
        EXPECT_EQ(reading.results[i].same, i > 0) << "read again only for the largest gap";
        EXPECT_NEAR(reading.results[i].value, 128, 3); // grey, full range
    }
    ASSERT_EQ(progress.size(), reading.results.size() + 1);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LE(progress[progress.size() - 2], 0.99);
    EXPECT_EQ(progress.back(), 1.0);
}

TEST(FrameSampler, ChangeTestAndFrameChoice)
{
    Folder d;
    // 15 frames at 5 fps: 128 for 1 s, 129 for 1 s, then cell (3, 4) at 130.
    std::vector<int> level(15, 128), cell(15, 0);
    for (int i = 5; i < 15; ++i)
        level[i] = 129;
    for (int i = 10; i < 15; ++i)
        cell[i] = 1;
    greyMovie(d.file("grey.mov"), level, cell, 5);
    const auto none = [](const av::VideoFrame&) { return 0; };
    const auto changed = FrameSampler::read(d.file("grey.mov"), 0, 100, 1, {}, none);
    ASSERT_EQ(changed.results.size(), 2u) << "one level everywhere is no change, two in one cell are";
    EXPECT_NEAR(changed.results[1].t, 2.0, 1e-6);
    EXPECT_NEAR(changed.results[1].prev, 1.8, 1e-6);

    EXPECT_FALSE(changed.results[1].same);

    // maxGap 0 analyses every looked-at frame; step 0.001 looks at every frame.
    // Each differs from the one before by one level at most: all but the
    // first are the same picture.
    const auto every = FrameSampler::read(d.file("grey.mov"), 0.001, 0, 2, {}, none);
    ASSERT_EQ(every.results.size(), 15u);
    for (size_t i = 0; i < every.results.size(); ++i)
        EXPECT_EQ(every.results[i].same, i != 0) << i;
    // Step 0.4 at 5 fps looks at every second frame: 0, 0.4, … 2.8.
    const auto every2 = FrameSampler::read(d.file("grey.mov"), 0.4, 0, 1, {}, none);
    ASSERT_EQ(every2.results.size(), 8u);
    for (size_t i = 0; i < every2.results.size(); ++i)
        EXPECT_NEAR(every2.results[i].t, 0.4 * static_cast<double>(i), 1e-6);
}

TEST(FrameSampler, TimesCountFromTheTracksStartAndEveryFrameIsTheOneAnalysed)
{
    Folder d;
    writeIndexMovie(d.file("late.mov"), evenTimes(20, 10));
    // The same frames in a file whose track starts at 5 s.
    ffmpeg({"-i", q(d.file("late.mov")), "-output_ts_offset", "5", "-c", "copy", q(d.file("later.mov"))});
    ASSERT_NEAR(av::Asset::open(d.file("later.mov"))->tracks(av::MediaKind::video).front()->range.start, 5 * 600, 1);
    const auto reading = FrameSampler::read(d.file("later.mov"), 0, 0, 3, {}, lumaIndex);
    ASSERT_EQ(reading.results.size(), 20u);
    for (size_t i = 0; i < reading.results.size(); ++i) {
        EXPECT_NEAR(reading.results[i].t, 0.1 * static_cast<double>(i), 1e-3);
        EXPECT_EQ(reading.results[i].value, static_cast<int>(i)) << "the analysis saw the frame of its time";
    }
    EXPECT_EQ(reading.results[0].prev, 0);
}

TEST(FrameSampler, AnEmptyTrackGivesNoResults)
{
    Folder d;
    // A movie whose video track lists no samples: its sample-size table emptied.
    stillMovie(d.file("one.mov"), 1, 5);
    std::string bytes = readBytes(d.file("one.mov"));
    const auto at = bytes.find("stsz");
    ASSERT_NE(at, std::string::npos);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at) + 8, bytes.begin() + static_cast<std::ptrdiff_t>(at) + 16,
              '\0');
    std::ofstream(d.file("empty.mov"), std::ios::binary) << bytes;
    const auto track = av::Asset::open(d.file("empty.mov"))->tracks(av::MediaKind::video);
    ASSERT_EQ(track.size(), 1u);
    std::vector<double> progress;
    const auto reading = FrameSampler::read(d.file("empty.mov"), 0.2, 2, 1, [&](double p) { progress.push_back(p); },
                                            meanLuma);
    EXPECT_TRUE(reading.results.empty());
    EXPECT_EQ(reading.duration, std::max(track[0]->range.durationSeconds(), 0.1));
    EXPECT_EQ(progress, std::vector<double> {1.0});
}

TEST(FrameSampler, FailuresAndCancellation)
{
    Folder d;
    ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", q(d.file("sound.m4a"))});
    try {
        FrameSampler::read(d.file("sound.m4a"), 0.2, 2, 1, {}, meanLuma);
        ADD_FAILURE() << "a file without picture was read";
    } catch (const QuorbelError& e) {
        EXPECT_EQ(e.message(), "This video has no picture to read.");
    }

    // A file cut short: its index promises frames that are not there.
    stillMovie(d.file("whole.mov"), 6, 30, {"-movflags", "+faststart", "-g", "15"});
    const auto whole = readBytes(d.file("whole.mov"));
    {
        std::ofstream cut(d.file("cut.mov"), std::ios::binary);
        cut.write(whole.data(), static_cast<std::streamsize>(whole.size() / 2));
    }
    try {
        FrameSampler::read(d.file("cut.mov"), 0.2, 2, 1, {}, meanLuma);
        ADD_FAILURE() << "half a file was read as a whole one";
    } catch (const QuorbelError& e) {
        EXPECT_EQ(e.message(), "Couldn't read the screen video.");
    }

    // Cancelled after the first analysed frame: the cancellation error, no results.
    std::stop_source stop;
    int analysed = 0;
    EXPECT_THROW(FrameSampler::read(
                     d.file("whole.mov"), 0.2, 0, 1, [&](double) { stop.request_stop(); },
                     [&](const av::VideoFrame&) { return ++analysed; }, stop.get_token()),
                 CancellationError);
    EXPECT_LE(analysed, 2);
}

TEST(FrameSampler, AtMostConcurrentAnalysesRunAtOnce)
{
    Folder d;
    writeIndexMovie(d.file("clip.mov"), evenTimes(24, 10));
    for (int concurrent : {0, 1, 3}) {
        SCOPED_TRACE(concurrent);
        std::atomic<int> running {0}, most {0};
        const auto reading = FrameSampler::read(d.file("clip.mov"), 0, 0, concurrent, {}, [&](const av::VideoFrame& f) {
            const int now = ++running;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            --running;
            return lumaIndex(f);
        });
        ASSERT_EQ(reading.results.size(), 24u);
        for (size_t i = 0; i < reading.results.size(); ++i)
            EXPECT_EQ(reading.results[i].value, static_cast<int>(i)) << "results in time order";
        EXPECT_LE(most.load(), std::max(concurrent, 1));
    }
}
