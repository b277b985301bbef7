// The screen back end on ./test's Xvfb, with content painted by another
// process: the pictures, the part files, their timing and the join.
#include "capture_support/x_test_support.h"
#include "platform/av/media_test_support.h"
#include "platform/capture/host_clock.h"
#include "platform/capture/screen_grabber.h"
#include "recording/screen_recorder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace quorbel::test {
namespace {

namespace fs = std::filesystem;
using capture::XRect;

ContentFilter displayFilter(bool excludeOurs = false)
{
    ContentFilter f;
    f.display = capture::fetchShareableContent(6).displays.front();
    if (excludeOurs)
        f.excludedApplications.push_back({static_cast<uint32_t>(getpid()), "quorbel tests"});
    return f;
}

// The clock painter's milliseconds (24 bits) in a picture of its window.
int64_t paintedMillis(const av::VideoFrame& f, int cell)
{
    int64_t v = 0;
    for (int b = 0; b < 24; ++b)
        v = v * 2 + (pixelAt(f, b * cell + cell / 2, f.height() / 2).g > 128 ? 1 : 0);
    return v;
}

// Painted time minus grab time, in seconds, for each picture of a part.
std::vector<double> paintLag(const std::vector<DecodedFrame>& frames, double partStart, int cell)
{
    std::vector<double> lag;
    for (const auto& f : frames) {
        const int64_t grabbed = static_cast<int64_t>(std::floor((partStart + f.t) * 1000)) & 0xffffff;
        int64_t d = paintedMillis(*f.picture, cell) - grabbed;
        if (d > 0x800000)
            d -= 0x1000000;
        if (d < -0x800000)
            d += 0x1000000;
        lag.push_back(static_cast<double>(d) / 1000);
    }
    return lag;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

TEST(ScreenRecorder, PartsAreFrameAccurateAndJoinEndToEnd)
{
    QUORBEL_NEEDS_X();
    constexpr int kCell = 40;
    Painter clock({"clock", "0", "0", "960", "64"});
    ASSERT_TRUE(clock.ready());
    QTemporaryDir dir;
    const fs::path url = fs::path(dir.path().toStdString()) / "screen.mov";

    ScreenRecorder recorder;
    recorder.start(displayFilter(), 960, 64, XRect {0, 0, 960, 64}, false, url);
    waitFor(2);
    recorder.pause();
    const double pausedAt = capture::hostTime();
    EXPECT_TRUE(recorder.finished->get());
    waitFor(1);
    recorder.resume();
    waitFor(2);
    recorder.stop();

    const auto parts = recorder.parts();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1], url.parent_path() / "screen-part2.mov");
    const auto starts = recorder.partStarts->get();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(recorder.startTime->get(), starts[0]);
    EXPECT_GT(starts[1], pausedAt + 0.9) << "the second part starts after the pause";
    EXPECT_FALSE(recorder.failure->get().has_value());

    std::vector<std::vector<DecodedFrame>> before;
    for (const auto& p : parts)
        before.push_back(decodeAll(p));
    ASSERT_GT(before[0].size(), 60u);
    ASSERT_GT(before[1].size(), 60u);

    // Within each part, painted time − picture time stays put (± 1 frame):
    // every picture's time is the time it was grabbed.
    for (size_t i = 0; i < 2; ++i) {
        const auto lag = paintLag(before[i], starts[i], kCell);
        const double m = median(lag);
        const auto close = std::count_if(lag.begin(), lag.end(),
                                         [&](double d) { return std::abs(d - m) <= 1.0 / 60 + 0.003; });
        EXPECT_GE(close, static_cast<long>(lag.size() * 9 / 10)) << "part " << i + 1;
        // A picture's time is read as its grab is asked for; on a loaded
        // machine the server may answer a little later, never much.
        EXPECT_LE(*std::max_element(lag.begin(), lag.end()), 0.1);
        EXPECT_GT(m, -0.1);
    }
    // Nothing of the first part repeats at the seam.
    EXPECT_GT(paintedMillis(*before[1].front().picture, kCell), paintedMillis(*before[0].back().picture, kCell) + 900);

    const auto lengths = ScreenRecorder::join(parts);
    ASSERT_EQ(lengths.size(), 2u);
    ASSERT_TRUE(lengths[0] && lengths[1]);
    EXPECT_NEAR(*lengths[0], 2.0, 0.25);
    EXPECT_FALSE(fs::exists(parts[1]));
    EXPECT_FALSE(fs::exists(url.parent_path() / "screen-joined.mov"));

    const auto joined = decodeAll(url);
    ASSERT_EQ(joined.size(), before[0].size() + before[1].size());
    for (size_t i = 0; i < joined.size(); ++i) {
        const bool second = i >= before[0].size();
        const DecodedFrame& src = second ? before[1][i - before[0].size()] : before[0][i];
        const double want = second ? *lengths[0] + src.t - before[1].front().t : src.t;
        ASSERT_NEAR(joined[i].t, want, 2e-5) << "frame " << i;
        ASSERT_EQ(paintedMillis(*joined[i].picture, kCell), paintedMillis(*src.picture, kCell)) << "frame " << i;
    }
    EXPECT_NEAR(joined[before[0].size()].t, *lengths[0], 2e-5) << "part 2 starts at part 1's length";
}

// Records `seconds` of `filter`'s content into `movie`.
void record(const ContentFilter& filter, int width, int height, std::optional<XRect> area, double seconds,
            const fs::path& movie)
{
    ScreenRecorder r;
    r.start(filter, width, height, area, false, movie);
    waitFor(seconds);
    r.stop();
}

struct Probe {
    int x, y; // root coordinates
    Rgb colour;
};

void expectColours(const fs::path& movie, int originX, int originY, const std::vector<Probe>& probes)
{
    // On a loaded machine a second may give only a few pictures; the last
    // one is looked at.
    const auto frames = decodeAll(movie, 40);
    ASSERT_GE(frames.size(), 1u) << movie;
    const auto& f = *frames.back().picture;
    for (const auto& p : probes) {
        const Rgb got = pixelAt(f, p.x - originX, p.y - originY);
        EXPECT_TRUE(near(got, p.colour, 40))
            << movie.filename() << " at " << p.x << "," << p.y << ": " << got.r << " " << got.g << " " << got.b;
    }
}

TEST(ScreenRecorder, DisplayAreaAndCoveredWindowRecordTheirPixels)
{
    QUORBEL_NEEDS_X();
    Painter quads({"quads", "300", "200", "800", "600"});
    Painter cover({"solid", "900", "600", "400", "300", "ff00ff"});
    ASSERT_TRUE(quads.ready() && cover.ready());
    XClient x;
    x.move(500, 300); // over the red quarter: never recorded
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const std::vector<Probe> screen = {{350, 250, {255, 0, 0}}, {850, 250, {0, 255, 0}}, {350, 750, {0, 0, 255}},
                                       {750, 550, {255, 255, 255}}, {1000, 700, {255, 0, 255}},
                                       {495, 295, {255, 0, 0}}, {510, 310, {255, 0, 0}}};
    struct Case {
        const char* name;
        std::optional<XRect> area;
        bool window;
        int width, height, originX, originY;
    };
    for (const Case& c : {Case {"display", std::nullopt, false, 1920, 1080, 0, 0},
                          Case {"area", XRect {100, 80, 1386, 896}, false, 1386, 896, 100, 80}}) {
        record(displayFilter(), c.width, c.height, c.area, 1, folder / (std::string(c.name) + ".mov"));
        expectColours(folder / (std::string(c.name) + ".mov"), c.originX, c.originY, screen);
        const auto probe = ffprobe(folder / (std::string(c.name) + ".mov"));
        EXPECT_EQ(probe["streams"][0]["codec_name"], "h264");
        EXPECT_EQ(probe["streams"][0]["width"], c.width);
    }
    // The window alone, the covered corner included.
    ContentFilter f = displayFilter();
    capture::WindowInfo w;
    w.windowID = quads.window();
    f.window = w;
    record(f, 800, 600, std::nullopt, 1, folder / "window.mov");
    expectColours(folder / "window.mov", 300, 200,
                  {{350, 250, {255, 0, 0}}, {850, 250, {0, 255, 0}}, {350, 750, {0, 0, 255}},
                   {1000, 700, {255, 255, 255}}, {1090, 790, {255, 255, 255}}});
}

TEST(ScreenRecorder, OurOwnPanelsStayOutOfTheRecording)
{
    QUORBEL_NEEDS_X();
    Painter quads({"quads", "300", "200", "800", "600"});
    ASSERT_TRUE(quads.ready());
    XClient x;
    const xcb_window_t panel = x.ownWindow(600, 300, 200, 150, 0xffff00);
    {
        // It is on screen…
        capture::ScreenGrabber g(1);
        g.useRegion({0, 0, 1920, 1080});
        auto shot = g.grab();
        ASSERT_EQ(shot.status, capture::GrabResult::Status::ok);
        ASSERT_TRUE(near(pixelAt(*shot.frame, 650, 350), {255, 255, 0}, 0));
    }
    // …but not in the file: what lies below it is.
    QTemporaryDir dir;
    const fs::path movie = fs::path(dir.path().toStdString()) / "area.mov";
    record(displayFilter(true), 1386, 896, XRect {100, 80, 1386, 896}, 1, movie);
    expectColours(movie, 100, 80,
                  {{650, 350, {255, 0, 0}}, {750, 430, {0, 255, 0}}, {610, 440, {255, 0, 0}},
                   {790, 310, {0, 255, 0}}});
    x.destroy(panel);
}

TEST(ScreenRecorder, SizesAbove4096AreHEVCTaggedHvc1)
{
    struct Size {
        int w, h;
        bool hevc;
    };
    for (const Size& s : {Size {3840, 2160, false}, Size {4096, 4096, false}, Size {4098, 2304, true},
                          Size {4096, 4098, true}})
        EXPECT_EQ(ScreenRecorder::usesHEVC(s.w, s.h), s.hevc) << s.w << "x" << s.h;

    QUORBEL_NEEDS_X();
    QTemporaryDir dir;
    const fs::path movie = fs::path(dir.path().toStdString()) / "big.mov";
    record(displayFilter(), 4098, 2304, XRect {0, 0, 640, 360}, 1.5, movie);
    const auto probe = ffprobe(movie);
    ASSERT_TRUE(probe.contains("streams")) << "no movie";
    EXPECT_EQ(probe["streams"][0]["codec_name"], "hevc");
    EXPECT_EQ(probe["streams"][0]["codec_tag_string"], "hvc1");
    EXPECT_EQ(probe["streams"][0]["width"], 4098);
    EXPECT_EQ(probe["streams"][0]["height"], 2304);
}

TEST(ScreenRecorder, TheFirstPicturesOfATakeComeAtTheirPace)
{
    QUORBEL_NEEDS_X();
    // A desktop that changes every picture, so the encoder works from the
    // first one on.
    Painter desktop({"desktop", "0", "0", "1920", "1080"});
    ASSERT_TRUE(desktop.ready());
    QTemporaryDir dir;
    // The longest gaps between the pictures of a take: in its first half
    // second, and after it. A take of too few pictures stalled as a whole.
    struct Gaps {
        double start = 0, rest = 0;
    };
    auto takeGaps = [&](bool prepared, int attempt) {
        const fs::path movie = fs::path(dir.path().toStdString())
            / ((prepared ? "prepared-" : "cold-") + std::to_string(attempt) + ".mov");
        {
            ScreenRecorder r;
            if (prepared) {
                r.prepare(displayFilter(true), std::nullopt);
                waitFor(1);
            }
            r.start(displayFilter(true), 1920, 1080, std::nullopt, false, movie);
            waitFor(1);
            r.stop();
        }
        const auto times = probeFrameTimes(movie);
        EXPECT_TRUE(!times.empty() && times.front() == 0.0) << movie.filename();
        Gaps g;
        if (times.size() < 20)
            return Gaps {1, 1};
        for (size_t i = 1; i < times.size(); ++i) {
            double& longest = times[i - 1] < 0.5 ? g.start : g.rest;
            longest = std::max(longest, times[i] - times[i - 1]);
        }
        return g;
    };
    // A picture is due every 16.7 ms. A start that made its memory and its
    // converter while the first pictures came lost 3 to 4 of them in a row
    // in every take (gaps of 50 to 84 ms) while the rest of the take kept
    // pace; the bound allows one picture late but no lost pair. A busy
    // machine stalls any moment of a take now and then, so each start gets
    // up to five takes and must give one clean start; only a take that kept
    // pace after its start can show a fault of the start.
    constexpr double kLongestGap = 0.045;
    std::string unjudged;
    // A take started cold, and one whose grabber was made during a countdown.
    for (const bool prepared : {false, true}) {
        std::vector<Gaps> takes;
        while (takes.size() < 5 && (takes.empty() || takes.back().start >= kLongestGap))
            takes.push_back(takeGaps(prepared, static_cast<int>(takes.size())));
        if (takes.back().start < kLongestGap)
            continue;
        std::string gaps;
        bool keptPace = false;
        for (const Gaps& g : takes) {
            gaps += " " + std::to_string(g.start) + "/" + std::to_string(g.rest);
            keptPace = keptPace || g.rest < kLongestGap;
        }
        const std::string what = std::string(prepared ? "prepared" : "cold") + " (start/rest, s):" + gaps;
        if (keptPace)
            ADD_FAILURE() << what;
        else
            unjudged += what + "; ";
    }
    if (!unjudged.empty())
        GTEST_SKIP() << "the machine kept pace with no take: " << unjudged;
}

TEST(ScreenRecorder, OperationsOutOfTurnDoNothing)
{
    QUORBEL_NEEDS_X();
    ScreenRecorder r;
    r.pause();
    r.resume();
    r.stop();
    EXPECT_TRUE(r.parts().empty());
    QTemporaryDir dir;
    const fs::path movie = fs::path(dir.path().toStdString()) / "screen.mov";
    r.start(displayFilter(), 320, 240, XRect {0, 0, 320, 240}, false, movie);
    r.resume(); // no pause happened
    EXPECT_EQ(r.parts().size(), 1u);
    r.pause();
    const auto t0 = std::chrono::steady_clock::now();
    r.stop(); // paused: returns without waiting for a part
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(r.parts().size(), 1u);
    EXPECT_TRUE(fs::exists(movie));
    EXPECT_THROW(r.start(displayFilter(), 321, 240, std::nullopt, false, movie), QuorbelError);
}

} // namespace
} // namespace quorbel::test
