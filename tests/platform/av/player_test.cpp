#include "platform/av/player_test_support.h"

#include "platform/av/asset.h"
#include "platform/av/composition.h"
#include "platform/av/frame_converter.h"
#include "platform/av/player.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace quorbel;
using namespace quorbel::av;
using namespace quorbel::test;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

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

// A seek whose picture is still being drawn when Play or Pause comes is told
// it did not finish, and the player seeks on: a seek that is never told keeps
// whoever waits for it from seeking again.
TEST_F(PlayerTest, ASeekThatPlayOrPauseInterruptsIsToldAndTheNextSeekLands)
{
    int id = 0;
    auto item = indexItemWithCut(file("index.mov"), &id);
    auto held = std::make_shared<HeldDrawing>(item->videoComposition());
    item->setVideoComposition(held);
    Player player;
    player.replaceCurrentItem(item);
    ASSERT_TRUE(seekAndWait(player, 0));
    struct Case {
        bool playing; // Pause interrupts the seek; otherwise Play does
        int drawnAfterMs; // how long after the interruption the picture comes back
    };
    for (const Case c : {Case {false, 0}, Case {false, 10}, Case {false, 40}, Case {true, 0}, Case {true, 10},
                         Case {true, 40}}) {
        SCOPED_TRACE(std::string(c.playing ? "pause" : "play") + " then drawn after "
                     + std::to_string(c.drawnAfterMs) + " ms");
        if (c.playing)
            player.play();
        held->holdAt(900); // the seek's picture, 1.5 s
        auto told = std::make_shared<std::optional<bool>>();
        player.seek(1.5, [told](bool finished) {
            EXPECT_FALSE(told->has_value()) << "told twice";
            *told = finished;
        });
        ASSERT_TRUE(held->waitHeld(30)) << "the seek's picture is drawn";
        if (c.playing)
            player.pause();
        else
            player.play();
        std::this_thread::sleep_for(std::chrono::milliseconds(c.drawnAfterMs));
        held->release();
        EXPECT_TRUE(waitFor([&] { return told->has_value(); }, 30)) << "the seek was never told";
        player.pause();
        ASSERT_TRUE(seekAndWait(player, 0.5));
        EXPECT_EQ(readIndex(*player.latestFrame().frame), 15);
        QTest::qWait(50); // a late second telling shows as "told twice"
    }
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

// A drawing slower than the clock: one picture at a time, 50 ms each, so at
// most 20 of the 30 pictures a second can be drawn.
class SlowDrawing : public PassThrough {
public:
    using PassThrough::PassThrough;
    ~SlowDrawing() override
    {
        {
            std::lock_guard l(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }
    void compose(int64_t ticks, std::vector<SourceFrame> sources,
                 std::function<void(std::shared_ptr<const VideoFrame>)> done) const override
    {
        {
            std::lock_guard l(lock_);
            queue_.push_back([this, ticks, sources = std::move(sources), done = std::move(done)]() mutable {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                PassThrough::compose(ticks, std::move(sources), std::move(done));
            });
        }
        wake_.notify_all();
    }

private:
    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock l(lock_);
                wake_.wait(l, [&] { return stop_ || !queue_.empty(); });
                if (queue_.empty())
                    return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            job();
        }
    }
    mutable std::mutex lock_;
    mutable std::condition_variable wake_;
    mutable std::deque<std::function<void()>> queue_;
    bool stop_ = false;
    std::thread worker_ {[this] { run(); }};
};

TEST_F(PlayerTest, DrawingSlowerThanTheClockShowsThePicturesItCanDrawInTime)
{
    const fs::path movie = file("long.mov");
    writeIndexMovie(movie, evenTimes(120, 30));
    int id = 0;
    auto item = videoItem(movie, {TimeRange {0, 2400}}, &id);
    item->setVideoComposition(std::make_shared<SlowDrawing>(std::vector<int> {id}, 20));
    Watched w(item, 0, true);
    ASSERT_TRUE(w.playToEnd());
    const auto frames = w.tap.take();
    // Pictures handed over in time are drawn and shown; those that would come
    // back late are left undrawn, so the drawing keeps up with the clock. (All
    // drawn in turn, each would come back later than the one before, and
    // nearly none in time.)
    const auto shown = std::count_if(frames.begin(), frames.end(), [](const Tapped& f) { return f.ticks > 0; });
    EXPECT_GE(shown, 40) << "of the 80 the drawing could make in 4 s; " << w.player.statistics().dropped
                         << " dropped";
    for (const auto& f : frames)
        EXPECT_EQ(f.index, f.ticks / 20) << "at " << f.ticks;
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

// A drawing still under way when the player goes must not keep the item: the
// real compositor, owned by the item, cannot be stopped from its own threads,
// where the drawing's end would otherwise let it go.
TEST_F(PlayerTest, APlayerGoneLetsItsItemGoWhileAPictureIsBeingDrawn)
{
    struct Held {
        std::mutex lock;
        std::vector<std::function<void(std::shared_ptr<const VideoFrame>)>> drawings;
    };
    struct Holding : PassThrough {
        Holding(int id, std::shared_ptr<Held> held) : PassThrough({id}, 20), held(std::move(held)) {}
        void compose(int64_t, std::vector<SourceFrame>,
                     std::function<void(std::shared_ptr<const VideoFrame>)> done) const override
        {
            std::lock_guard l(held->lock);
            held->drawings.push_back(std::move(done));
        }
        std::shared_ptr<Held> held;
    };
    int id = 0;
    auto item = indexItemWithCut(file("index.mov"), &id);
    auto held = std::make_shared<Held>();
    item->setVideoComposition(std::make_shared<Holding>(id, held));
    const std::weak_ptr<PlayerItem> watched = item;
    {
        Player player;
        player.replaceCurrentItem(item);
        ASSERT_TRUE(waitFor([&] { std::lock_guard l(held->lock); return !held->drawings.empty(); }, 30));
    }
    item = nullptr;
    EXPECT_TRUE(watched.expired()) << "the item went with its last owner, not with the drawing";
    std::lock_guard l(held->lock);
    for (auto& done : held->drawings)
        done(nullptr); // the late end of a drawing finds nothing to show it on, and nothing breaks
}
