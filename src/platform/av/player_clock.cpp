// The player's clock, the steady clock from where playing starts, and the
// engine's side of the sound output, which is placed on that clock.

#include "platform/av/player_engine.h"

#include "platform/desktop/system_log.h"

#include <algorithm>

namespace quorbel::av {

Clock::duration Player::Engine::ticksDuration(int64_t ticks)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(secondsFromTicks(ticks)));
}

std::optional<double> Player::Engine::clockSecondsLocked(Clock::time_point now) const
{
    if (!clockRunning)
        return std::nullopt;
    const double t = secondsFromTicks(clockOriginTicks) + std::chrono::duration<double>(now - clockOrigin).count();
    return std::min(t, secondsFromTicks(endTicks));
}

int64_t Player::Engine::nowTicksLocked(Clock::time_point now) const
{
    if (auto s = clockSecondsLocked(now))
        return std::clamp<int64_t>(ticksOrZero(*s), 0, endTicks);
    return position;
}

Clock::time_point Player::Engine::dueLocked(int64_t ticks) const
{
    return clockOrigin + ticksDuration(ticks - clockOriginTicks);
}

void Player::Engine::startSound(uint64_t gen)
{
    bool want = false;
    double at = 0;
    std::shared_ptr<const Composition> comp;
    std::optional<AudioMix> mix;
    {
        std::lock_guard l(lock);
        if (generation != gen)
            return;
        want = soundWanted;
        at = secondsFromTicks(position);
        comp = itemComposition;
    }
    if (auto it = currentItem())
        mix = it->audioMix();
    if (!want) {
        stopSound();
        return;
    }
    {
        std::lock_guard l(lock);
        if (soundComposition != comp || soundMix != mix)
            soundBegun = false; // a new output: heard only once it runs
        soundComposition = comp;
        soundMix = mix;
    }
    QMetaObject::invokeMethod(sound, [s = sound, comp, mix, at] { s->start(comp, mix, at); },
                              Qt::QueuedConnection);
}

void Player::Engine::mixChanged()
{
    const auto it = currentItem();
    if (!it)
        return;
    std::optional<AudioMix> mix = it->audioMix();
    {
        std::lock_guard l(lock);
        if (!soundComposition || soundMix == mix)
            return;
        soundMix = mix;
    }
    QMetaObject::invokeMethod(sound, [s = sound, mix = std::move(mix)] { s->setMix(mix); },
                              Qt::QueuedConnection);
}

void Player::Engine::stopSound()
{
    {
        std::lock_guard l(lock);
        soundBegun = false;
        soundComposition.reset();
        soundMix.reset();
    }
    QMetaObject::invokeMethod(sound, [s = sound] { s->stop(); }, Qt::QueuedConnection);
}

AudioClockLink Player::Engine::soundLink()
{
    std::weak_ptr<Engine> weak = shared_from_this();
    AudioClockLink link;
    link.clockSeconds = [weak]() -> std::optional<double> {
        auto e = weak.lock();
        if (!e)
            return std::nullopt;
        std::lock_guard l(e->lock);
        return e->clockSecondsLocked(Clock::now());
    };
    link.began = [weak] {
        if (auto e = weak.lock()) {
            {
                std::lock_guard l(e->lock);
                e->soundBegun = true;
            }
            e->changed.notify_all();
        }
    };
    link.unavailable = [weak](const std::string& reason) {
        auto e = weak.lock();
        if (!e)
            return;
        bool log = false;
        {
            std::lock_guard l(e->lock);
            e->soundUnavailable = true;
            e->soundWanted = false;
            log = !e->soundUnavailableLogged;
            e->soundUnavailableLogged = true;
        }
        e->changed.notify_all();
        if (log)
            desktop::systemLog("Preview: no sound output, playing silent (" + reason + ")");
    };
    link.corrected = [weak] {
        if (auto e = weak.lock()) {
            std::lock_guard l(e->lock);
            ++e->statistics.audioCorrections;
        }
    };
    return link;
}

double Player::rate() const
{
    std::lock_guard l(engine_->lock);
    return engine_->playing ? 1.0 : 0.0;
}

double Player::currentTime() const
{
    auto& e = *engine_;
    std::lock_guard l(e.lock);
    if (auto s = e.clockSecondsLocked(Clock::now()))
        return std::max(0.0, *s);
    return secondsFromTicks(e.position);
}

void Player::setMuted(bool muted)
{
    auto& e = *engine_;
    bool restart = false;
    uint64_t gen = 0;
    {
        std::lock_guard l(e.lock);
        if (e.muted == muted)
            return;
        e.muted = muted;
        if (e.playing) {
            bool hasSound = false;
            if (e.item)
                for (const auto* t : e.item->composition().tracks(MediaKind::audio))
                    hasSound = hasSound || t->hasSegments();
            e.soundWanted = hasSound && !muted;
            e.soundUnavailable = false;
            restart = true;
            gen = e.generation;
        }
    }
    if (restart)
        e.startSound(gen);
}

bool Player::isMuted() const
{
    std::lock_guard l(engine_->lock);
    return engine_->muted;
}

bool Player::audioUnavailable() const
{
    std::lock_guard l(engine_->lock);
    return engine_->soundUnavailable;
}

} // namespace quorbel::av
