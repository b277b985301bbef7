#include "platform/av/media_test_support.h"

#include "platform/av/asset.h"
#include "platform/av/audio_reader.h"
#include "platform/av/image_generator.h"
#include "platform/av/video_reader.h"

#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>

using namespace quorbel;
using namespace quorbel::av;
using namespace quorbel::test;

namespace {

class ReaderTest : public ::testing::Test {
protected:
    std::filesystem::path file(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    QTemporaryDir dir;
};

VideoTrackReader::Options bgra(int threads = 1)
{
    VideoTrackReader::Options o;
    o.output = VideoOutputFormat{PixelFormat::bgra, ColorRange::full, 0, 0};
    o.decoderThreads = threads;
    return o;
}

// The indices of the key frames of a movie's video, by ffprobe; `count` gets
// the number of frames.
std::vector<int> keyFrames(const std::filesystem::path& path, int* count)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "frame=key_frame",
                            "-of", "csv=p=0", q(path)});
    probe.waitForFinished(60000);
    std::vector<int> keys;
    int index = 0;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty()) {
            if (line.trimmed().startsWith('1')) // "1" or "1," before side data
                keys.push_back(index);
            ++index;
        }
    *count = index;
    return keys;
}

} // namespace

TEST_F(ReaderTest, ProbesTracksRangesSizeAndTransform)
{
    const auto plain = file("plain.mov"), rotated = file("rotated.mov");
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=2", "-f", "lavfi", "-i", "sine=f=440:d=2:r=48000",
            "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", q(plain)});
    ffmpeg({"-i", q(plain), "-c", "copy", "-metadata:s:v:0", "rotate=90", q(rotated)});

    auto a = Asset::open(plain);
    ASSERT_EQ(a->tracks(MediaKind::video).size(), 1u);
    ASSERT_EQ(a->tracks(MediaKind::audio).size(), 1u);
    const auto& v = *a->tracks(MediaKind::video)[0];
    EXPECT_EQ(v.range, (TimeRange{0, 1200}));
    EXPECT_EQ(v.naturalSize, (Size{320, 240}));
    EXPECT_TRUE(v.transform.isIdentity());
    EXPECT_NEAR(v.nominalFrameRate, 30, 0.01);
    EXPECT_EQ(a->tracks(MediaKind::audio)[0]->sampleRate, 48000);

    auto r = Asset::open(rotated);
    const auto& rv = *r->tracks(MediaKind::video)[0];
    EXPECT_EQ(rv.naturalSize, (Size{320, 240})) << "the size stays untransformed";
    ASSERT_TRUE(rv.displayMatrix.has_value());
    // A quarter turn: x' = ±y, y' = ±x.
    EXPECT_NEAR(std::abs(rv.transform.b), 1.0, 1e-6);
    EXPECT_NEAR(std::abs(rv.transform.c), 1.0, 1e-6);
    EXPECT_NEAR(rv.transform.a, 0.0, 1e-6);
}

TEST_F(ReaderTest, BrokenFilesGiveMessagesNotCrashes)
{
    const auto good = file("good.mp4"), fast = file("fast.mp4");
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=3", "-c:v", "libx264", "-pix_fmt", "yuv420p", q(good)});
    ffmpeg({"-i", q(good), "-c", "copy", "-movflags", "+faststart", q(fast)});
    const std::string bytes = readBytes(good);

    struct Case {
        std::string name;
        std::string content;
    };
    const std::vector<Case> unopenable = {
        {"half.mp4", bytes.substr(0, bytes.size() / 2)}, // index at the end: gone
        {"garbage.mov", std::string(4096, 'x')},
        {"empty.mov", ""},
    };
    for (const auto& c : unopenable) {
        std::ofstream(file(c.name), std::ios::binary) << c.content;
        EXPECT_THROW(Asset::open(file(c.name)), MediaError) << c.name;
    }
    EXPECT_THROW(Asset::open(file("missing.mov")), MediaError);
    try {
        Asset::open(file("missing.mov"));
    } catch (const MediaError& e) {
        EXPECT_NE(e.message().find("missing.mov"), std::string::npos) << e.message();
    }

    // Index first, data cut short: opens, reads what is there and ends.
    const std::string fb = readBytes(fast);
    std::ofstream(file("cut.mp4"), std::ios::binary) << fb.substr(0, fb.size() / 2);
    auto asset = Asset::open(file("cut.mp4"));
    VideoTrackReader reader(asset->tracks(MediaKind::video)[0], bgra());
    int frames = 0;
    while (reader.next())
        ++frames;
    EXPECT_GT(frames, 5);
    EXPECT_LT(frames, 90);
    ASSERT_NE(reader.frameAt(10 * kTimescale), nullptr) << "the last readable frame holds";
    EXPECT_NE(reader.frameAt(0), nullptr) << "and going back still works";
}

TEST_F(ReaderTest, FrameAtIsTheLastFrameAtOrBeforeTheTime)
{
    // Irregular frame times as a screen recording has them.
    const std::vector<double> times = {0, 0.05, 0.0667, 0.2, 0.5, 0.51, 1.0, 1.7, 3.9, 4.0};
    const auto path = file("vfr.mov");
    writeIndexMovie(path, times);
    auto track = Asset::open(path)->tracks(MediaKind::video)[0];

    for (auto [threads, jump] : {std::pair {1, false}, {4, false}, {1, true}}) {
        auto options = bgra(threads);
        options.jumpToKeyFrames = jump;
        VideoTrackReader reader(track, options);
        // Forwards, backwards, far ahead and back to the start.
        const std::vector<std::pair<double, int>> probes = {
            {0, 0}, {0.04, 0}, {0.05, 1}, {0.06, 1}, {0.1, 2}, {0.2, 3}, {0.45, 3}, {0.5, 4}, {0.505, 4},
            {0.51, 5}, {0.99, 5}, {1.0, 6}, {0.3, 3}, {3.95, 8}, {4.0, 9}, {9.0, 9}, {1.8, 7}, {0, 0}};
        for (auto [t, want] : probes) {
            // Times compared exactly: 0.0667 s is not at or before 40 ticks.
            const auto f = reader.frameAt(*ticksFromSeconds(t));
            ASSERT_NE(f, nullptr) << t;
            EXPECT_EQ(readIndex(*f), want) << "t=" << t << " threads=" << threads << " jump=" << jump;
        }
    }

    // Key frames every second: a reader that jumps to them lands exactly as
    // one that decodes every frame in between.
    const auto keyed = file("keyed.mov");
    writeIndexMovie(keyed, evenTimes(150, 30));
    auto keyedTrack = Asset::open(keyed)->tracks(MediaKind::video)[0];
    auto options = bgra(1);
    options.jumpToKeyFrames = true;
    VideoTrackReader jumping(keyedTrack, options);
    const std::vector<std::pair<double, int>> steps = {
        {0.1, 3}, {0.9, 27}, {1.2, 36}, {1.25, 37}, {2.95, 88}, {3.0, 90}, {3.05, 91}, {4.9, 147}, {0.5, 15}};
    for (auto [t, want] : steps) {
        const auto f = jumping.frameAt(*ticksFromSeconds(t));
        ASSERT_NE(f, nullptr) << t;
        EXPECT_EQ(readIndex(*f), want) << "t=" << t;
    }
    // A reader that has read nothing yet starts far into the track, or past a
    // key frame, from there.
    for (const bool jump : {false, true}) {
        auto fresh = bgra(1);
        fresh.jumpToKeyFrames = jump;
        for (auto [t, want] : {std::pair {4.9, 147}, std::pair {1.5, 45}}) {
            VideoTrackReader reader(keyedTrack, fresh);
            const auto f = reader.frameAt(*ticksFromSeconds(t));
            ASSERT_NE(f, nullptr) << t;
            EXPECT_EQ(readIndex(*f), want) << "t=" << t << " jump=" << jump;
        }
    }
}

TEST_F(ReaderTest, ColoursFollowTheStreamTags)
{
    // A BT.709 limited-range colour, and the same picture tagged BT.601.
    const auto p709 = file("c709.mov"), p601 = file("c601.mov");
    ffmpeg({"-f", "lavfi", "-i", "color=c=0x3366CC:s=64x64:d=0.2,format=rgb24", "-vf",
            "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "-c:v", "libx264", "-qp", "0",
            "-colorspace", "bt709", "-color_range", "tv", q(p709)});
    ffmpeg({"-f", "lavfi", "-i", "color=c=0x3366CC:s=64x64:d=0.2,format=rgb24", "-vf",
            "scale=out_color_matrix=bt601:out_range=tv,format=yuv420p", "-c:v", "libx264", "-qp", "0",
            "-colorspace", "smpte170m", "-color_range", "tv", q(p601)});
    for (const auto& p : {p709, p601}) {
        VideoTrackReader reader(Asset::open(p)->tracks(MediaKind::video)[0], bgra());
        auto f = reader.next();
        ASSERT_NE(f, nullptr);
        const uint8_t* px = f->plane(0) + 32 * f->stride(0) + 32 * 4;
        EXPECT_NEAR(px[0], 0xCC, 3) << p;
        EXPECT_NEAR(px[1], 0x66, 3) << p;
        EXPECT_NEAR(px[2], 0x33, 3) << p;
        EXPECT_EQ(px[3], 255);
    }
    // Full-range grey and video-range 4:2:0 outputs.
    VideoTrackReader::Options grey;
    grey.output = VideoOutputFormat{PixelFormat::gray8, ColorRange::full, 32, 32};
    VideoTrackReader g(Asset::open(p709)->tracks(MediaKind::video)[0], grey);
    auto gf = g.next();
    ASSERT_NE(gf, nullptr);
    EXPECT_EQ(gf->width(), 32);
    // BT.709 luma of (0x33, 0x66, 0xCC), full range.
    EXPECT_NEAR(gf->plane(0)[16 * gf->stride(0) + 16], 0.2126 * 0x33 + 0.7152 * 0x66 + 0.0722 * 0xCC, 3);
}

TEST_F(ReaderTest, AudioGapsReadAsSilenceInPlace)
{
    // Matroska keeps the time stamps of the stretch that was left out.
    const auto path = file("gap.mkv");
    ffmpeg({"-f", "lavfi", "-i", "sine=f=1000:d=2:r=44100", "-af",
            "asetnsamples=n=441,aselect='not(between(t\\,0.8\\,1.2))',volume=0.5", "-c:a", "pcm_f32le", q(path)});
    auto track = Asset::open(path, InputFormat::audio)->tracks(MediaKind::audio)[0];
    AudioTrackReader reader(track);
    std::vector<float> all(2 * 48000 * 2);
    for (int pos = 0; pos < 96000; pos += 1000)
        reader.read(pos, 1000, all.data() + pos * 2);
    const double tone = 0.125 * 0.5 / std::sqrt(2.0); // the sine source's amplitude is 1/8
    EXPECT_NEAR(rms(all, 2, 4800, 38000), tone, 0.02);        // 0.1 – 0.79 s
    EXPECT_LT(rms(all, 2, 39000, 57000), 0.01);               // the gap, 0.81 – 1.19 s
    EXPECT_NEAR(rms(all, 2, 58500, 90000), tone, 0.02);       // 1.22 – 1.875 s: not shifted
    // Both channels carry the mono source at full level.
    EXPECT_NEAR(all[2 * 10000], all[2 * 10000 + 1], 1e-6);

}

TEST_F(ReaderTest, AudioReadsBackwardsAndResamples)
{
    const auto path = file("tone.mov");
    ffmpeg({"-f", "lavfi", "-i", "sine=f=300:d=3:r=44100", "-c:a", "aac", q(path)});
    auto track = Asset::open(path)->tracks(MediaKind::audio)[0];
    AudioTrackReader reader(track);
    std::vector<float> all(3 * 48000 * 2);
    for (int pos = 0; pos < 3 * 48000; pos += 1024)
        reader.read(pos, std::min(1024, 3 * 48000 - pos), all.data() + pos * 2);
    EXPECT_NEAR(rms(all, 2, 4800, 130000), 0.125 / std::sqrt(2.0), 0.005);
    // Backwards seeks and gives the same samples, in place.
    std::vector<float> again(2 * 4000);
    reader.read(60000, 4000, again.data());
    double worst = 0;
    for (int i = 0; i < 8000; ++i)
        worst = std::max(worst, double(std::abs(again[i] - all[120000 + i])));
    EXPECT_LT(worst, 0.01);
    // 16 kHz mono, as voice activity reads it.
    AudioTrackReader mono(track, AudioTrackReader::Options{16000, 1});
    std::vector<float> m(16000);
    mono.read(8000, 16000, m.data());
    EXPECT_NEAR(rms(m, 1, 0, 16000), 0.125 / std::sqrt(2.0), 0.005);
}

TEST_F(ReaderTest, ImageGeneratorTurnsFitsAndRefusesTimesOutside)
{
    // A white block at the top left, shown turned a quarter.
    ffmpeg({"-f", "lavfi", "-i", "color=black:s=160x120:d=1,drawbox=x=0:y=0:w=40:h=30:c=white:t=fill", "-c:v",
            "libx264", "-pix_fmt", "yuv420p", q(file("m.mov"))});
    ffmpeg({"-i", q(file("m.mov")), "-c", "copy", "-metadata:s:v:0", "rotate=90", q(file("turned.mov"))});
    auto track = Asset::open(file("turned.mov"))->tracks(MediaKind::video)[0];
    auto grey = [](const VideoFrame& f, int x, int y) { return f.plane(0)[y * f.stride(0) + 4 * x + 1]; };

    struct Case {
        ImageGenerator::Options options;
        int w, h;
    };
    for (const Case& c : {Case{{0, 0, true, 1}, 120, 160}, Case{{60, 60, true, 1}, 45, 60}, Case{{0, 0, false, 1}, 160, 120}}) {
        ImageGenerator gen(track, c.options);
        auto img = gen.imageAt(300);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->width(), c.w);
        EXPECT_EQ(img->height(), c.h);
        const int w = img->width(), h = img->height();
        if (c.options.applyTransform) {
            // The same turn ffmpeg's own player applies: the block ends bottom left.
            EXPECT_GT(grey(*img, w / 16, h - 1 - h / 16), 200);
            EXPECT_LT(grey(*img, w / 16, h / 16), 50);
            EXPECT_LT(grey(*img, w - 1 - w / 16, h - 1 - h / 16), 50);
        } else {
            EXPECT_GT(grey(*img, w / 16, h / 16), 200);
        }
        EXPECT_EQ(gen.imageAt(-1), nullptr);
        EXPECT_EQ(gen.imageAt(track->range.end()), nullptr) << "past the end is refused";
        EXPECT_NE(gen.imageAt(track->range.end() - 1), nullptr);
    }
}

TEST_F(ReaderTest, KeyFrameAtOrAfterTheTime)
{
    const auto times = evenTimes(100, 30);
    const auto path = file("keys.mov");
    writeIndexMovie(path, times);
    int index = 0;
    const std::vector<int> keys = keyFrames(path, &index);
    ASSERT_EQ(index, 100);
    ASSERT_GE(keys.size(), 2u);
    ASSERT_EQ(keys.front(), 0);

    auto track = Asset::open(path)->tracks(MediaKind::video)[0];
    VideoTrackReader reader(track, bgra());
    for (const double t : {0.0, 0.01, 0.5, times[keys[1]], times[keys[1]] + 0.01, 2.0}) {
        const auto next = std::find_if(keys.begin(), keys.end(), [&](int k) { return times[k] >= t - 1e-9; });
        const auto f = reader.keyFrameAtOrAfter(*ticksFromSeconds(t));
        if (next == keys.end()) {
            EXPECT_EQ(f, nullptr) << t;
            continue;
        }
        ASSERT_NE(f, nullptr) << t;
        EXPECT_EQ(readIndex(*f), *next) << t;
    }
    // Past the last key frame there is none; frameAt still answers from anywhere.
    EXPECT_EQ(reader.keyFrameAtOrAfter(*ticksFromSeconds(times[keys.back()] + 0.01)), nullptr);
    auto frameIndex = [](VideoTrackReader& r, double t) {
        const auto f = r.frameAt(*ticksFromSeconds(t));
        return f ? readIndex(*f) : -2;
    };
    EXPECT_EQ(frameIndex(reader, 0.5), 15);
    ASSERT_NE(reader.keyFrameAtOrAfter(*ticksFromSeconds(0.01)), nullptr);
    EXPECT_EQ(frameIndex(reader, 0.2), 6);

    // A movie whose only key frame is its first.
    const auto single = file("single.mov");
    writeIndexMovie(single, evenTimes(20, 30));
    VideoTrackReader one(Asset::open(single)->tracks(MediaKind::video)[0], bgra());
    EXPECT_EQ(one.keyFrameAtOrAfter(*ticksFromSeconds(0.1)), nullptr);
    EXPECT_EQ(frameIndex(one, 0.2), 6);
}

TEST_F(ReaderTest, ATolerantImageStopsAtTheFirstFrameInItsWindow)
{
    const auto path = file("keys.mov");
    writeIndexMovie(path, evenTimes(100, 30));
    int count = 0;
    const std::vector<int> keys = keyFrames(path, &count);
    ASSERT_EQ(count, 100);
    ASSERT_EQ(keys, (std::vector<int> {0, 30, 60, 90})) << "the movie this test is made for";
    auto track = Asset::open(path)->tracks(MediaKind::video)[0];

    struct Case {
        double seconds;
        int64_t tolerance; // ticks
        int index;         // the picture answered
        uint64_t decoded;  // at most
    };
    for (const Case c : {
             Case {1.0, 300, 30, 1},   // a key frame inside the window: one frame
             Case {1.7, 60, 48, 19},   // from the key frame at 1.0 s to the window at 1.6 s
             Case {1.7, 0, 51, 53},    // exact: from the start, and the next frame to know 51 is on screen
             Case {3.2, 300, 90, 1},   // the key frame at 3.0 s serves [2.7, 3.7]
             Case {0.6, 300, 30, 1},   // [0.1, 1.1]: the key frame at 1.0 s, not the start
             Case {0.2, 60, 3, 4},     // [0.1, 0.3] from the start: the first frame from 0.1 s
         }) {
        ImageGenerator::Options options;
        options.tolerance = c.tolerance;
        ImageGenerator gen(track, options);
        const auto img = gen.imageAt(*ticksFromSeconds(c.seconds));
        ASSERT_NE(img, nullptr) << c.seconds;
        EXPECT_EQ(readIndex(*img), c.index) << c.seconds << " ± " << c.tolerance;
        // A decoder without reordering gives each frame as soon as it is fed.
        EXPECT_LE(gen.decodedFrames(), c.decoded) << c.seconds << " ± " << c.tolerance;
    }

    // In a batch, a frame already in the next window is answered again, and
    // decoding goes on forward rather than seeking back.
    ImageGenerator::Options options;
    options.tolerance = 300;
    ImageGenerator gen(track, options);
    EXPECT_EQ(readIndex(*gen.imageAt(600)), 30);
    EXPECT_EQ(readIndex(*gen.imageAt(720)), 30);
    EXPECT_EQ(gen.decodedFrames(), 1u);
    EXPECT_EQ(readIndex(*gen.imageAt(*ticksFromSeconds(2.0))), 60); // [1.5, 2.5]: the key frame at 2.0 s
    EXPECT_EQ(gen.decodedFrames(), 2u);
    ImageGenerator::Options narrow;
    narrow.tolerance = 60;
    ImageGenerator near(track, narrow);
    EXPECT_EQ(readIndex(*near.imageAt(1200)), 60);
    EXPECT_EQ(readIndex(*near.imageAt(*ticksFromSeconds(2.7))), 78); // [2.6, 2.8]: on from frame 60
    EXPECT_EQ(near.decodedFrames(), 1u + 18u);
    EXPECT_EQ(gen.imageAt(-1), nullptr);
    EXPECT_EQ(gen.imageAt(track->range.end()), nullptr);
}

namespace {

// Two BGRA pictures of one size, pixel for pixel.
bool samePicture(const VideoFrame& a, const VideoFrame& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.plane(0) + static_cast<ptrdiff_t>(y) * a.stride(0),
                        b.plane(0) + static_cast<ptrdiff_t>(y) * b.stride(0), 4 * static_cast<size_t>(a.width()))
            != 0)
            return false;
    return true;
}

} // namespace

TEST_F(ReaderTest, SkippingUnshownFramesAnswersTheSameFrames)
{
    // B-frames in threes, some referenced and some not, and a key frame every
    // 2 s: the pictures presented just before a key frame are decoded after it.
    const auto path = file("reordered.mov");
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=5", "-c:v", "libx264", "-pix_fmt", "yuv420p",
            "-x264-params", "bframes=3:b-adapt=0:b-pyramid=normal:keyint=60:min-keyint=60:scenecut=0", q(path)});
    const std::vector<double> times = probeFrameTimes(path);
    ASSERT_EQ(times.size(), 150u);
    auto track = Asset::open(path)->tracks(MediaKind::video)[0];

    // Forwards and backwards: unreferenced B pictures (0.05, 1.04, 2.04),
    // just after and just before key frames (1.97 and 3.97 come after their
    // key frame's decoding time), far ahead, the last frame, and the start.
    const std::vector<double> targets = {0.05, 0.5, 2.0, 2.04, 1.97, 3.3, 3.97, 4.99, 1.0, 1.04, 3.97, 0.0};
    for (auto [threads, jump] : {std::pair {1, true}, {1, false}, {4, false}}) {
        auto plain = bgra(threads), skipping = bgra(threads);
        plain.jumpToKeyFrames = skipping.jumpToKeyFrames = jump;
        skipping.skipUnshownFrames = true;
        VideoTrackReader every(track, plain), fewer(track, skipping);
        for (const double t : targets) {
            const auto want = std::find_if(times.rbegin(), times.rend(), [&](double s) { return s <= t + 1e-6; });
            const auto a = every.frameAt(*ticksFromSeconds(t));
            const auto b = fewer.frameAt(*ticksFromSeconds(t));
            ASSERT_TRUE(a && b) << t;
            const std::string where = "t=" + std::to_string(t) + " threads=" + std::to_string(threads)
                                    + " jump=" + std::to_string(jump);
            EXPECT_EQ(a->ticks(), std::llround(*want * kTimescale)) << where;
            EXPECT_EQ(b->ticks(), a->ticks()) << where;
            EXPECT_TRUE(samePicture(*a, *b)) << where;
        }
        // The unreferenced pictures before each time were left out.
        EXPECT_LT(fewer.decodedFrames(), every.decodedFrames()) << "threads=" << threads << " jump=" << jump;
    }

    // Windows, as the filmstrip asks: forwards from a key frame, one holding
    // a key frame, one behind, and narrow ones between two pictures, which
    // answer the picture before them.
    const std::vector<std::pair<double, double>> windows = {
        {0.4, 1.4}, {0.9, 1.9}, {1.5, 2.5}, {2.61, 2.62}, {3.5, 3.51}, {0.2, 0.3}, {4.2, 4.9}, {3.95, 3.96}};
    for (const int threads : {1, 4}) {
        auto skipping = bgra(threads);
        skipping.skipUnshownFrames = true;
        VideoTrackReader every(track, bgra(threads)), fewer(track, skipping);
        for (const auto& [from, to] : windows) {
            const auto a = every.frameWithin(*ticksFromSeconds(from), *ticksFromSeconds(to));
            const auto b = fewer.frameWithin(*ticksFromSeconds(from), *ticksFromSeconds(to));
            ASSERT_TRUE(a && b) << from;
            const std::string where = "window " + std::to_string(from) + " threads=" + std::to_string(threads);
            EXPECT_EQ(b->ticks(), a->ticks()) << where;
            EXPECT_TRUE(samePicture(*a, *b)) << where;
        }
        EXPECT_LT(fewer.decodedFrames(), every.decodedFrames()) << "windows, threads=" << threads;
    }
}

// The luma of a picture read through lumaLevels() is, pixel for pixel, the
// grey its conversion gives; a picture whose grey is more than its luma plane
// gets no levels.
TEST_F(ReaderTest, LumaLevelsGiveTheConvertedGrey)
{
    struct Case {
        const char* name;
        QStringList encode; // after the noise source
        bool levels;
    };
    const Case cases[] = {
        {"video-range 4:2:0, odd size", {"-pix_fmt", "yuv420p", "-color_range", "tv", "-c:v", "ffv1"}, true},
        {"full-range 4:2:0, odd size", {"-pix_fmt", "yuv420p", "-color_range", "pc", "-c:v", "ffv1"}, true},
        {"video-range 4:4:4, BT.601", {"-pix_fmt", "yuv444p", "-colorspace", "smpte170m", "-c:v", "ffv1"}, true},
        {"H.264 4:2:0", {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-qp", "10", "-s", "66x38"}, true},
        {"RGB", {"-pix_fmt", "bgr0", "-c:v", "ffv1"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = file("levels.mov");
        QStringList args {"-f", "lavfi", "-i", "testsrc2=s=67x39:r=10:d=0.5,noise=alls=40:allf=t"};
        args << c.encode << q(path);
        ffmpeg(args);
        VideoTrackReader::Options grey;
        grey.output = VideoOutputFormat{PixelFormat::gray8, ColorRange::full, 0, 0};
        VideoTrackReader reader(Asset::open(path)->tracks(MediaKind::video)[0], grey);
        int frames = 0;
        while (const AVFrame* raw = reader.nextRaw()) {
            const auto levels = reader.lumaLevels(raw);
            ASSERT_EQ(levels.has_value(), c.levels);
            ++frames;
            if (!levels)
                continue;
            const auto picture = reader.convert(raw);
            ASSERT_EQ(picture->width(), raw->width);
            for (int y = 0; y < raw->height; ++y)
                for (int x = 0; x < raw->width; ++x)
                    ASSERT_EQ((*levels)[raw->data[0][y * raw->linesize[0] + x]],
                              picture->plane(0)[y * picture->stride(0) + x])
                        << x << ", " << y;
        }
        EXPECT_EQ(frames, 5);
    }
}
