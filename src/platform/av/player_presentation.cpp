// The presentation thread: pictures go on screen at the clock's time rather than
// when drawn, so late ones are dropped and the clock waits for the first ones.

#include "platform/av/player_engine.h"

#include <pthread.h>

namespace quorbel::av {

namespace {

// Playing starts without sound when the sound output has not begun by then
// (the sound joins, placed on the clock, once it does).
constexpr auto kSoundStartLimit = std::chrono::milliseconds(2000);
// Pictures drawn before the clock starts, so that the first ones are not late.
constexpr int kPrerollFrames = 2;

} // namespace

void Player::Engine::publish(Drawn d)
{
    FrameTap t;
    ShownFrame s;
    {
        std::lock_guard l(lock);
        if (d.frame) {
            shown.frame = d.frame;
            shown.outputTicks = d.ticks;
            shown.shownAt = Clock::now();
            ++shown.serial;
            ++statistics.shown;
            if (!d.still)
                picture = Picture {d.itemSerial, d.ticks, std::move(d.sources)};
            s = shown;
            t = tap;
        }
    }
    if (!s.frame)
        return;
    if (t)
        t(s);
    if (!signalPending.exchange(true))
        post([e = shared_from_this()] {
            e->signalPending = false;
            emit e->owner->frameAvailable();
        });
}

void Player::Engine::deliver(Drawn d)
{
    {
        std::lock_guard l(lock);
        if (!d.still)
            --drawing;
        // Pictures asked for before the clock ran waited for each other, not for the clock.
        if (!d.still && d.frame && d.generation == generation && clockRunning && d.asked >= clockOrigin) {
            // An average over the last several: one slow picture (a new
            // background being made) says little about the next.
            drawTime += (Clock::now() - d.asked - drawTime) / 8;
        }
        drawn.push_back(std::move(d));
    }
    changed.notify_all();
}

void Player::Engine::runPresentation()
{
    pthread_setname_np(pthread_self(), "q.play.present");
    std::unique_lock l(lock);
    while (!stop) {
        const auto now = Clock::now();
        std::optional<Clock::time_point> wakeAt;

        // Stale pictures go first.
        while (!drawn.empty() && drawn.front().generation != generation)
            drawn.pop_front();

        if (!drawn.empty() && drawn.front().still) {
            Drawn d = std::move(drawn.front());
            drawn.pop_front();
            const uint64_t gen = d.generation;
            l.unlock();
            publish(std::move(d));
            finishSeek(gen);
            l.lock();
            continue;
        }

        if (playing && !clockRunning && !needFrame) {
            const int queued = static_cast<int>(drawn.size());
            const bool pictures = queued >= kPrerollFrames || (!moreFrames && queued >= framesAhead);
            const bool timedOut = now - playRequested >= kSoundStartLimit;
            const bool sound = !soundWanted || soundBegun || soundUnavailable || timedOut;
            if (pictures && sound) {
                clockRunning = true;
                clockOrigin = now;
                clockOriginTicks = position;
                changed.notify_all();
                continue;
            }
            if (!sound)
                wakeAt = playRequested + kSoundStartLimit;
        }

        if (playing && clockRunning) {
            if (!drawn.empty()) {
                Drawn& front = drawn.front();
                const auto due = dueLocked(front.ticks);
                if (now > due + ticksDuration(frameDuration) || !front.frame) {
                    if (front.frame)
                        ++statistics.dropped;
                    drawn.pop_front();
                    --framesAhead;
                    changed.notify_all();
                    continue;
                }
                if (now >= due) {
                    Drawn d = std::move(front);
                    drawn.pop_front();
                    --framesAhead;
                    changed.notify_all();
                    l.unlock();
                    publish(std::move(d));
                    l.lock();
                    continue;
                }
                wakeAt = due;
            } else if (!moreFrames && framesAhead == 0) {
                const auto endAt = dueLocked(endTicks);
                if (now >= endAt) {
                    playing = false;
                    position = endTicks;
                    bumpLocked();
                    l.unlock();
                    stopSound();
                    post([o = owner] { emit o->playedToEnd(); });
                    l.lock();
                    continue;
                }
                wakeAt = endAt;
            }
        }

        if (wakeAt)
            changed.wait_until(l, *wakeAt);
        else
            changed.wait(l);
    }
}

} // namespace quorbel::av
