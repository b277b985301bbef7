// The player's calls and what all its threads share: the item, the generations
// that make work under way stale, and the events posted to the owner.

#include "platform/av/player.h"

#include "platform/av/player_engine.h"

#include <QThread>

#include <algorithm>

namespace quorbel::av {

struct PlayerItem::State {
    mutable std::mutex lock;
    std::shared_ptr<const VideoCompositing> videoComposition;
    std::optional<AudioMix> audioMix;
    Status status = Status::unknown;
    std::string error;
    // Set by the player while the item is current.
    std::function<void()> lookChanged, mixChanged;
};

PlayerItem::PlayerItem(Composition composition)
    : composition_(std::move(composition)), state_(std::make_shared<State>())
{
}

PlayerItem::~PlayerItem() = default;

void PlayerItem::setVideoComposition(std::shared_ptr<const VideoCompositing> videoComposition)
{
    std::function<void()> notify;
    {
        std::lock_guard l(state_->lock);
        state_->videoComposition = std::move(videoComposition);
        notify = state_->lookChanged;
    }
    if (notify)
        notify();
}

std::shared_ptr<const VideoCompositing> PlayerItem::videoComposition() const
{
    std::lock_guard l(state_->lock);
    return state_->videoComposition;
}

void PlayerItem::setAudioMix(std::optional<AudioMix> mix)
{
    std::function<void()> notify;
    {
        std::lock_guard l(state_->lock);
        state_->audioMix = std::move(mix);
        notify = state_->mixChanged;
    }
    if (notify)
        notify();
}

std::optional<AudioMix> PlayerItem::audioMix() const
{
    std::lock_guard l(state_->lock);
    return state_->audioMix;
}

PlayerItem::Status PlayerItem::status() const
{
    std::lock_guard l(state_->lock);
    return state_->status;
}

std::string PlayerItem::error() const
{
    std::lock_guard l(state_->lock);
    return state_->error;
}

// ---------------------------------------------------------------------------

void Player::Engine::bumpLocked()
{
    ++generation;
    framesAhead = 0;
    moreFrames = true;
    clockRunning = false;
    // Whatever makes the work under way stale (a seek, a new item, play,
    // pause, the end) ends the seek under way too: its picture is dropped
    // unshown, and a seek is told of its end once, finished or not.
    if (runningSeek && runningSeek->completion)
        post([c = std::move(runningSeek->completion)] { c(false); });
    runningSeek.reset();
}

void Player::Engine::post(std::function<void()> f)
{
    QMetaObject::invokeMethod(owner, std::move(f), Qt::QueuedConnection);
}

void Player::Engine::finishSeek(uint64_t gen)
{
    SeekCompletion done;
    {
        std::lock_guard l(lock);
        if (!runningSeek || runningSeek->generation != gen)
            return;
        done = std::move(runningSeek->completion);
        runningSeek.reset();
    }
    if (done)
        post([c = std::move(done)] { c(true); });
}

void Player::Engine::setStatus(const std::shared_ptr<PlayerItem>& it, PlayerItem::Status status,
                               const std::string& error)
{
    {
        std::lock_guard l(it->state_->lock);
        if (it->state_->status == status)
            return;
        it->state_->status = status;
        it->state_->error = error;
    }
    post([o = owner] { emit o->itemStatusChanged(); });
}

std::shared_ptr<PlayerItem> Player::Engine::currentItem()
{
    std::lock_guard l(lock);
    return item;
}

// ---------------------------------------------------------------------------

Player::Player(QObject* parent)
    : QObject(parent), engine_(std::make_shared<Engine>(this)), soundThread_(std::make_unique<QThread>())
{
    auto& e = *engine_;
    e.sound = new PlayerAudio(engine_->soundLink());
    soundThread_->setObjectName("q.play.sound");
    e.sound->moveToThread(soundThread_.get());
    connect(soundThread_.get(), &QThread::finished, e.sound, &QObject::deleteLater);
    soundThread_->start();
    e.control = std::thread([eng = engine_] { eng->runControl(); });
    e.presentation = std::thread([eng = engine_] { eng->runPresentation(); });
}

Player::~Player()
{
    auto& e = *engine_;
    {
        std::lock_guard l(e.lock);
        e.stop = true;
        e.tap = nullptr;
        if (e.item) {
            std::lock_guard il(e.item->state_->lock);
            e.item->state_->lookChanged = nullptr;
            e.item->state_->mixChanged = nullptr;
        }
    }
    e.changed.notify_all();
    e.control.join();
    e.presentation.join();
    {
        // A drawing still under way holds the engine and lets it go on the
        // compositor's own thread. The item owns that compositor, which cannot
        // be stopped from its own thread, so the engine gives up the item now.
        std::lock_guard l(e.lock);
        e.item = nullptr;
        e.itemComposition = nullptr;
    }
    QMetaObject::invokeMethod(e.sound, [s = e.sound] { s->stop(); }, Qt::BlockingQueuedConnection);
    soundThread_->quit();
    soundThread_->wait();
    e.sound = nullptr;
}

void Player::replaceCurrentItem(std::shared_ptr<PlayerItem> item)
{
    auto& e = *engine_;
    std::shared_ptr<PlayerItem> previous;
    bool clear = false;
    {
        std::lock_guard l(e.lock);
        previous = e.item;
        e.item = item;
        e.itemComposition = item ? std::make_shared<const Composition>(item->composition()) : nullptr;
        ++e.itemSerial;
        e.bumpLocked();
        e.position = 0;
        e.needFrame = item != nullptr;
        e.endTicks = item ? item->duration() : 0;
        e.drawn.clear();
        if (auto vc = item ? item->videoComposition() : nullptr)
            e.frameDuration = std::max<int64_t>(1, vc->frameDurationTicks());
        if (!item) {
            e.shown = ShownFrame {};
            e.picture.reset();
            e.playing = false;
            clear = true;
        }
    }
    if (previous) {
        std::lock_guard il(previous->state_->lock);
        previous->state_->lookChanged = nullptr;
        previous->state_->mixChanged = nullptr;
    }
    if (item) {
        std::weak_ptr<Engine> weak = engine_;
        std::lock_guard il(item->state_->lock);
        item->state_->lookChanged = [weak] {
            auto eng = weak.lock();
            if (!eng)
                return;
            {
                std::lock_guard l(eng->lock);
                if (auto vc = eng->item ? eng->item->videoComposition() : nullptr)
                    eng->frameDuration = std::max<int64_t>(1, vc->frameDurationTicks());
                ++eng->redraws;
            }
            eng->changed.notify_all();
        };
        item->state_->mixChanged = [weak] {
            if (auto eng = weak.lock())
                eng->mixChanged();
        };
    }
    e.changed.notify_all();
    if (!item) {
        e.stopSound();
        if (clear)
            emit frameAvailable();
    }
}

std::shared_ptr<PlayerItem> Player::currentItem() const
{
    return engine_->currentItem();
}

void Player::play()
{
    auto& e = *engine_;
    {
        std::lock_guard l(e.lock);
        if (e.playing || !e.item || e.item->status() == PlayerItem::Status::failed)
            return;
        e.bumpLocked();
        e.playing = true;
        if (e.position >= e.endTicks)
            e.position = e.endTicks; // plays to the end at once
    }
    e.changed.notify_all();
}

void Player::pause()
{
    auto& e = *engine_;
    {
        std::lock_guard l(e.lock);
        if (!e.playing)
            return;
        e.position = e.nowTicksLocked(Clock::now());
        e.playing = false;
        e.bumpLocked();
    }
    e.changed.notify_all();
    e.stopSound();
}

void Player::seek(double seconds, SeekCompletion completion)
{
    auto& e = *engine_;
    bool noItem = false;
    uint64_t gen = 0;
    {
        std::lock_guard l(e.lock);
        e.bumpLocked();
        gen = e.generation;
        e.position = std::clamp<int64_t>(ticksOrZero(seconds), 0, e.item ? e.item->duration() : 0);
        e.needFrame = e.item != nullptr;
        noItem = !e.item;
        e.runningSeek = Engine::PendingSeek {gen, std::move(completion)};
    }
    e.changed.notify_all();
    if (noItem)
        e.finishSeek(gen);
}

void Player::setFrameTap(FrameTap tap)
{
    std::lock_guard l(engine_->lock);
    engine_->tap = std::move(tap);
}

ShownFrame Player::latestFrame() const
{
    std::lock_guard l(engine_->lock);
    return engine_->shown;
}

Player::Statistics Player::statistics() const
{
    std::lock_guard l(engine_->lock);
    return engine_->statistics;
}

} // namespace quorbel::av
