#pragma once
// What the player tests share: a pass-through compositing that shows the first
// source picture, a tap that notes every shown picture, and waits on the
// event loop.

#include "platform/av/held_drawing.h"
#include "platform/av/media_test_support.h"

#include "platform/av/frame_converter.h"
#include "platform/av/player.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <mutex>

namespace quorbel::test {

using namespace av;
using SteadyClock = std::chrono::steady_clock;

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

inline int luma(const VideoFrame& f)
{
    const uint8_t* p = f.plane(0) + static_cast<ptrdiff_t>(f.height() / 2) * f.stride(0) + 4 * (f.width() / 2);
    return (p[0] + p[1] + p[2]) / 3;
}

// Waits on the event loop for `done`, up to `seconds`.
inline bool waitFor(const std::function<bool()>& done, double seconds)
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

inline bool seekAndWait(Player& p, double t)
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
    std::filesystem::path file(const std::string& name) const
    {
        return std::filesystem::path(dir.path().toStdString()) / name;
    }
    QTemporaryDir dir;
};

using PlayerSoundTest = PlayerTest;

} // namespace quorbel::test
