#include "platform/av/media_test_support.h"

#include "platform/av/asset.h"
#include "platform/av/composition.h"
#include "platform/av/frame_converter.h"
#include "platform/av/player.h"
#include "support/monitor_recorder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

using namespace quorbel;
using namespace quorbel::av;
using namespace quorbel::test;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Draws the output picture as the first source picture in BGRA, marked when
// `mark` is set (a stand-in for a look change).
class PassThrough : public VideoCompositing {
public:
    PassThrough(std::vector<int> ids, int64_t frameTicks, bool mark = false)
        : ids_(std::move(ids)), frameTicks_(frameTicks), mark_(mark)
    {
    }
    int64_t frameDurationTicks() const override { return frameTicks_; }
    std::vector<int> sourceTrackIDs() const override { return ids_; }
    void compose(int64_t, std::vector<SourceFrame> sources,
                 std::function<void(std::shared_ptr<const VideoFrame>)> done) const override
    {
        if (sources.empty() || !sources.front().frame) {
            done(nullptr);
            return;
        }
        FrameConverter converter;
        std::shared_ptr<VideoFrame> out = converter.convert(sources.front().frame->avFrame(), VideoOutputFormat {});
        if (mark_)
            out->plane(0)[2] = 7; // red of the top-left pixel
        done(out);
    }

private:
    std::vector<int> ids_;
    int64_t frameTicks_;
    bool mark_;
};

int luma(const VideoFrame& f)
{
    const uint8_t* p = f.plane(0) + static_cast<ptrdiff_t>(f.height() / 2) * f.stride(0) + 4 * (f.width() / 2);
    return (p[0] + p[1] + p[2]) / 3;
}

// Waits on the event loop for `done`, up to `seconds`.
bool waitFor(const std::function<bool()>& done, double seconds)
{
    const auto until = SteadyClock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (SteadyClock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

bool seekAndWait(Player& p, double t)
{
    auto finished = std::make_shared<std::optional<bool>>();
    p.seek(t, [finished](bool f) { *finished = f; });
    return waitFor([&] { return finished->has_value(); }, 60) && finished->value();
}

struct Tapped {
    int64_t ticks;
    SteadyClock::time_point at;
    int index;
    int luma;
};

struct Tap {
    std::mutex lock;
    std::vector<Tapped> frames;
    Player::FrameTap callback()
    {
        return [this](const ShownFrame& s) {
            std::lock_guard l(lock);
            frames.push_back(Tapped {s.outputTicks, s.shownAt, readIndex(*s.frame), luma(*s.frame)});
        };
    }
    std::vector<Tapped> take()
    {
        std::lock_guard l(lock);
        return frames;
    }
};

// A player with a tap, showing `item` at `from`.
struct Watched {
    Player player;
    Tap tap;
    QSignalSpy ended {&player, &Player::playedToEnd};
    Watched(std::shared_ptr<PlayerItem> item, double from, bool muted)
    {
        player.setMuted(muted);
        player.setFrameTap(tap.callback());
        player.replaceCurrentItem(std::move(item));
        EXPECT_TRUE(seekAndWait(player, from));
    }
    // Plays on to the item's end (the `count`th time).
    bool playToEnd(int count = 1)
    {
        player.play();
        return waitFor([&] { return ended.count() == count; }, 60);
    }
};

class PlayerTest : public ::testing::Test {
protected:
    fs::path file(const std::string& name) const { return fs::path(dir.path().toStdString()) / name; }
    QTemporaryDir dir;
};

// An item showing the given ranges (ticks) of a movie's video end to end.
std::shared_ptr<PlayerItem> videoItem(const fs::path& movie, const std::vector<TimeRange>& ranges, int* trackID)
{
    auto video = Asset::open(movie)->tracks(MediaKind::video).at(0);
    Composition c;
    const int id = *c.addTrack(MediaKind::video);
    int64_t at = 0;
    for (const TimeRange& r : ranges) {
        c.track(id)->insertTimeRange(video, r, at);
        at += r.duration;
    }
    *trackID = id;
    auto item = std::make_shared<PlayerItem>(std::move(c));
    item->setVideoComposition(std::make_shared<PassThrough>(std::vector<int> {id}, 20));
    return item;
}

// 90 frames at 30 fps, frame i showing i; the output keeps 0–1 s and 2–3 s.
std::shared_ptr<PlayerItem> indexItemWithCut(const fs::path& movie, int* trackID)
{
    writeIndexMovie(movie, evenTimes(90, 30));
    return videoItem(movie, {TimeRange {0, 600}, TimeRange {1200, 600}}, trackID);
}

// The source frame the output shows at `ticks`.
int expectedIndex(int64_t ticks)
{
    const int frame = static_cast<int>(ticks / 20);
    return frame < 30 ? frame : frame + 30;
}

} // namespace

TEST_F(PlayerTest, PlaysEveryFrameInOrderAcrossACut)
{
    int id = 0;
    auto item = indexItemWithCut(file("index.mov"), &id);
    Watched w(item, 0, true);
    EXPECT_EQ(item->status(), PlayerItem::Status::readyToPlay);
    ASSERT_TRUE(w.playToEnd());
    EXPECT_EQ(w.player.rate(), 0);
    EXPECT_NEAR(w.player.currentTime(), 2.0, 1e-9);

    const auto frames = w.tap.take();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames.front().index, 0);
    int previous = -1;
    for (const auto& f : frames) {
        EXPECT_EQ(f.index, expectedIndex(f.ticks)) << "at " << f.ticks;
        EXPECT_GT(f.index, previous);
        EXPECT_FALSE(f.index >= 30 && f.index < 60) << "a frame from the cut: " << f.index;
        previous = f.index;
    }
    // Late frames may be dropped on a busy machine; every picture shown was tapped.
    EXPECT_GE(frames.size(), 3u);
    EXPECT_EQ(w.player.statistics().shown, frames.size());
}

TEST_F(PlayerTest, ExactSeeksShowTheFrameOfTheirTime)
{
    int id = 0;
    auto item = indexItemWithCut(file("index.mov"), &id);
    Player player;
    player.replaceCurrentItem(item);
    struct Case {
        double seconds;
        int index;
    };
    // Forward, backward, across the cut and its key frames, and clamped.
    const Case cases[] = {{0.0, 0},   {0.5, 15},  {0.999, 29}, {1.0, 60},  {1.5, 75},
                          {0.2, 6},   {1.9, 87},  {5.0, 89},   {-3.0, 0},  {NAN, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        ASSERT_TRUE(seekAndWait(player, c.seconds));
        const ShownFrame shown = player.latestFrame();
        ASSERT_TRUE(shown.frame);
        EXPECT_EQ(readIndex(*shown.frame), c.index);
        EXPECT_TRUE(std::isfinite(player.currentTime()));
    }
}

TEST_F(PlayerTest, OnlyTheNewestOfManySeeksFinishes)
{
    int id = 0;
    auto item = indexItemWithCut(file("index.mov"), &id);
    Player player;
    player.replaceCurrentItem(item);
    ASSERT_TRUE(seekAndWait(player, 0));
    std::vector<std::optional<bool>> results(10);
    for (int i = 0; i < 10; ++i)
        player.seek(0.1 * (i + 1), [&results, i](bool f) { results[i] = f; });
    ASSERT_TRUE(waitFor([&] { return results.back().has_value(); }, 60));
    ASSERT_TRUE(waitFor([&] { return std::all_of(results.begin(), results.end(), [](auto& r) { return r.has_value(); }); }, 10));
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(*results[i]) << i;
    EXPECT_TRUE(*results.back());
    EXPECT_EQ(readIndex(*player.latestFrame().frame), 60); // 1.0 s: the first frame after the cut
}

TEST_F(PlayerTest, ANewLookWhilePausedRedrawsTheFrameOnScreen)
{
    int id = 0;
    auto item = indexItemWithCut(file("index.mov"), &id);
    Player player;
    Tap tap;
    player.setFrameTap(tap.callback());
    player.replaceCurrentItem(item);
    ASSERT_TRUE(seekAndWait(player, 1.5));
    const size_t before = tap.take().size();
    item->setVideoComposition(std::make_shared<PassThrough>(std::vector<int> {id}, 20, true));
    ASSERT_TRUE(waitFor([&] { return tap.take().size() > before; }, 30));
    const ShownFrame shown = player.latestFrame();
    EXPECT_EQ(shown.frame->plane(0)[2], 7) << "drawn with the new look";
    EXPECT_EQ(readIndex(*shown.frame), 75) << "the same frame";
    EXPECT_EQ(shown.outputTicks, 900);
}

TEST_F(PlayerTest, AnItemWhoseSourceIsGoneFails)
{
    const fs::path movie = file("gone.mov");
    writeIndexMovie(movie, evenTimes(30, 30));
    int id = 0;
    auto item = videoItem(movie, {TimeRange {0, 600}}, &id);
    fs::remove(movie);
    Player player;
    QSignalSpy status(&player, &Player::itemStatusChanged);
    player.replaceCurrentItem(item);
    ASSERT_TRUE(waitFor([&] { return status.count() >= 1; }, 30));
    EXPECT_EQ(item->status(), PlayerItem::Status::failed);
    EXPECT_FALSE(item->error().empty());
    player.play();
    EXPECT_EQ(player.rate(), 0) << "a failed item does not play";
}

// ---------------------------------------------------------------------------
// Sound, on the test environment's null sink.

namespace {

// A movie with a white flash frame and a 3 kHz beep at every whole second.
std::shared_ptr<PlayerItem> flashBeepItem(const fs::path& movie, double seconds)
{
    const QString d = QString::number(seconds);
    ffmpeg({"-f", "lavfi", "-i",
            "color=c=black:s=320x180:r=30:d=" + d
                + ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='lt(mod(t\\,1)\\,0.02)'",
            "-f", "lavfi", "-i",
            "sine=f=3000:r=48000:d=" + d + ",volume=4,volume=volume=0:enable='gte(mod(t\\,1)\\,0.06)'", "-c:v", "libx264",
            "-g", "30", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", "-shortest", q(movie)});
    auto asset = Asset::open(movie);
    auto video = asset->tracks(MediaKind::video).at(0);
    auto audio = asset->tracks(MediaKind::audio).at(0);
    Composition c;
    const int v = *c.addTrack(MediaKind::video);
    const int a = *c.addTrack(MediaKind::audio);
    const int64_t length = std::min(video->range.duration, audio->range.duration);
    c.track(v)->insertTimeRange(video, TimeRange {0, length}, 0);
    c.track(a)->insertTimeRange(audio, TimeRange {0, length}, 0);
    auto item = std::make_shared<PlayerItem>(std::move(c));
    item->setVideoComposition(std::make_shared<PassThrough>(std::vector<int> {v}, 20));
    return item;
}

} // namespace

TEST_F(PlayerTest, PictureAndSoundMeetOnTheClock)
{
    MonitorRecorder recorder;
    if (!recorder.error().empty())
        GTEST_SKIP() << "no sound server: " << recorder.error();
    Watched w(flashBeepItem(file("flash.mov"), 6), 0.5, false);
    ASSERT_TRUE(w.playToEnd());
    QTest::qWait(300); // the last sound reaches the monitor
    ASSERT_FALSE(w.player.audioUnavailable());

    std::vector<SteadyClock::time_point> flashes;
    for (const auto& f : w.tap.take())
        if (f.luma > 128 && f.ticks > 300)
            flashes.push_back(f.at);
    const auto beeps = recorder.onsets(3000);
    // Flashes at 1, 2, 3, 4 and 5 s; a busy machine may drop one as late.
    ASSERT_GE(flashes.size(), 2u);
    int paired = 0;
    for (const auto& flash : flashes) {
        auto nearest = std::min_element(beeps.begin(), beeps.end(), [&](auto a, auto b) {
            return std::chrono::abs(a - flash) < std::chrono::abs(b - flash);
        });
        ASSERT_NE(nearest, beeps.end()) << "no beep recorded";
        const double offsetMs = std::chrono::duration<double, std::milli>(*nearest - flash).count();
        EXPECT_LE(std::abs(offsetMs), 33.0) << "beep − flash";
        ++paired;
    }
    EXPECT_GE(paired, 2);
}

// Without a sound server the preview plays silent, on time, and says so once.
TEST_F(PlayerTest, WithoutSoundOutputPlaysSilent)
{
    if (qEnvironmentVariable("QUORBEL_PLAYER_CHILD") == "silent") {
        Watched w(flashBeepItem(file("flash.mov"), 2), 0, false);
        const auto start = SteadyClock::now();
        ASSERT_TRUE(w.playToEnd());
        const double took = std::chrono::duration<double>(SteadyClock::now() - start).count();
        EXPECT_TRUE(w.player.audioUnavailable());
        EXPECT_LT(took, 2 + 1.9) << "never waits out the sound's start limit";
        EXPECT_GE(w.tap.take().size(), 3u);
        w.player.seek(0);
        ASSERT_TRUE(w.playToEnd(2)); // a second play: no second log line
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORBEL_PLAYER_CHILD", "silent");
    env.insert("PULSE_SERVER", "unix:/nonexistent/quorbel-no-server");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=PlayerTest.WithoutSoundOutputPlaysSilent"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_EQ(out.count("[Quorbel] Preview: no sound output, playing silent ("), 1) << out.toStdString();
}
