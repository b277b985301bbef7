#include "platform/av/player.h"

#include "platform/av/composition_reader.h"
#include "platform/av/cpu_count.h"
#include "platform/av/player_audio.h"
#include "platform/desktop/system_log.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace quorbel::av {

using Clock = std::chrono::steady_clock;

namespace {

// Playing starts without sound when the sound output has not begun by then
// (the sound joins, placed on the clock, once it does).
constexpr auto kSoundStartLimit = std::chrono::milliseconds(2000);
// Pictures drawn before the clock starts, so that the first ones are not late.
constexpr int kPrerollFrames = 2;

Clock::duration ticksDuration(int64_t ticks)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(secondsFromTicks(ticks)));
}

int playbackDecoderThreads()
{
    // A few frame threads per source: its pictures are needed in order, one
    // per output frame, while the renders take the other cores.
    return std::clamp(availableCpuCount() / 4, 2, 4);
}

// The decoding thread of one source video track: playing reads on with frame
// threads, seeking uses a decoder without them that jumps to key frames and
// decodes no picture that neither is shown nor helps decode one.
class SourceDecoder {
public:
    SourceDecoder(const Composition& composition, int trackID)
        : trackID_(trackID),
          playing_(composition, CompositionFrameSource::Options {kSourceFormat, playbackDecoderThreads(), 1, false}),
          seeking_(composition, CompositionFrameSource::Options {kSourceFormat, 1, 1, true, true})
    {
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "q.play.decode");
            run();
        });
    }
    ~SourceDecoder()
    {
        {
            std::lock_guard l(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    SourceDecoder(const SourceDecoder&) = delete;
    SourceDecoder& operator=(const SourceDecoder&) = delete;

    int trackID() const { return trackID_; }

    std::shared_future<VideoFramePtr> request(int64_t ticks, bool seeking)
    {
        Job job {ticks, seeking, {}};
        auto future = job.answer.get_future().share();
        {
            std::lock_guard l(lock_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_all();
        return future;
    }

    // Jobs not yet begun answer no picture at once.
    void dropQueued()
    {
        std::deque<Job> dropped;
        {
            std::lock_guard l(lock_);
            dropped.swap(jobs_);
        }
        for (auto& j : dropped)
            j.answer.set_value(nullptr);
    }

    // The format source pictures are decoded to: what the compositor reads
    // without converting, and what an editing copy already is.
    static constexpr VideoOutputFormat kSourceFormat {PixelFormat::yuv420p, ColorRange::video, 0, 0};

private:
    struct Job {
        int64_t ticks = 0;
        bool seeking = false;
        std::promise<VideoFramePtr> answer;
    };

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock l(lock_);
                wake_.wait(l, [&] { return stop_ || !jobs_.empty(); });
                if (stop_) {
                    for (auto& j : jobs_)
                        j.answer.set_value(nullptr);
                    jobs_.clear();
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            try {
                job.answer.set_value((job.seeking ? seeking_ : playing_).frame(trackID_, job.ticks));
            } catch (...) {
                job.answer.set_exception(std::current_exception());
            }
        }
    }

    int trackID_;
    CompositionFrameSource playing_;
    CompositionFrameSource seeking_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace

// ---------------------------------------------------------------------------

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

struct Player::Engine : std::enable_shared_from_this<Engine> {
    explicit Engine(Player* owner) : owner(owner) {}

    Player* owner; // events are posted to it only from the engine's own threads, joined before it goes

    // Everything below `lock` guards.
    std::mutex lock;
    std::condition_variable changed;
    bool stop = false;

    std::shared_ptr<PlayerItem> item;
    std::shared_ptr<const Composition> itemComposition; // shared with the sound
    uint64_t itemSerial = 0;
    uint64_t generation = 1;  // a seek, item, play or pause makes what is under way stale
    bool playing = false;
    int64_t position = 0;     // ticks: the seek target, the pause point or where playing starts
    bool needFrame = false;   // the picture at `position` is to be drawn
    uint64_t redraws = 0;     // new looks while paused
    uint64_t redrawsDone = 0;
    bool muted = false;
    int64_t frameDuration = 1; // of the current video composition

    struct PendingSeek {
        uint64_t generation;
        SeekCompletion completion;
    };
    std::vector<PendingSeek> seeks;

    // The clock, running while playing once pictures and sound are ready.
    bool clockRunning = false;
    Clock::time_point clockOrigin;
    int64_t clockOriginTicks = 0;

    // One stretch of play: what the presentation waits for.
    Clock::time_point playRequested;
    bool soundWanted = false;
    bool soundBegun = false; // the sink plays in real time (kept while it stays open)
    bool soundUnavailable = false;
    bool soundUnavailableLogged = false;
    bool moreFrames = true;   // the control thread has pictures left to request this stretch
    int framesAhead = 0;      // requested and not yet shown or dropped, this generation
    int64_t endTicks = 0;

    // Drawn pictures waiting for their time, in output order.
    struct Drawn {
        uint64_t generation = 0;
        uint64_t itemSerial = 0;
        int64_t ticks = 0;
        VideoFramePtr frame;
        std::vector<SourceFrame> sources;
        bool still = false; // a seek's or a new look's picture: shown at once
    };
    std::deque<Drawn> drawn;

    // The picture on screen.
    ShownFrame shown;
    // What a new look redraws: the source pictures of the newest still asked
    // for (it may still be drawing) or of the last picture played.
    struct Picture {
        uint64_t itemSerial = 0;
        int64_t ticks = 0;
        std::vector<SourceFrame> sources;
    };
    std::optional<Picture> picture;
    FrameTap tap;
    Statistics statistics;
    std::atomic<bool> signalPending {false};

    std::thread control;
    std::thread presentation;
    PlayerAudio* sound = nullptr; // lives on the player's sound thread, which outlasts these threads
    // What the sound output was last started with: kept open for the same.
    std::shared_ptr<const Composition> soundComposition;
    std::optional<AudioMix> soundMix;

    // --- called with `lock` held -------------------------------------------

    std::optional<double> clockSecondsLocked(Clock::time_point now) const
    {
        if (!clockRunning)
            return std::nullopt;
        const double t = secondsFromTicks(clockOriginTicks) + std::chrono::duration<double>(now - clockOrigin).count();
        return std::min(t, secondsFromTicks(endTicks));
    }

    int64_t nowTicksLocked(Clock::time_point now) const
    {
        if (auto s = clockSecondsLocked(now))
            return std::clamp<int64_t>(ticksOrZero(*s), 0, endTicks);
        return position;
    }

    Clock::time_point dueLocked(int64_t ticks) const { return clockOrigin + ticksDuration(ticks - clockOriginTicks); }

    void bumpLocked()
    {
        ++generation;
        framesAhead = 0;
        moreFrames = true;
        clockRunning = false;
    }

    // --- posting to the owner (engine threads only) -------------------------

    void post(std::function<void()> f)
    {
        QMetaObject::invokeMethod(owner, std::move(f), Qt::QueuedConnection);
    }

    void completeSeeks(uint64_t upTo, bool finishedAtUpTo)
    {
        std::vector<PendingSeek> done;
        {
            std::lock_guard l(lock);
            for (auto it = seeks.begin(); it != seeks.end();) {
                if (it->generation <= upTo) {
                    done.push_back(std::move(*it));
                    it = seeks.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& s : done)
            if (s.completion) {
                const bool finished = s.generation == upTo && finishedAtUpTo;
                post([c = std::move(s.completion), finished] { c(finished); });
            }
    }

    void setStatus(const std::shared_ptr<PlayerItem>& it, PlayerItem::Status status, const std::string& error)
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

    void publish(Drawn d)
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

    void deliver(Drawn d)
    {
        {
            std::lock_guard l(lock);
            drawn.push_back(std::move(d));
        }
        changed.notify_all();
    }

    // --- the control thread -------------------------------------------------

    struct Snapshot {
        uint64_t generation = 0;
        uint64_t itemSerial = 0;
        std::shared_ptr<PlayerItem> item;
        bool playing = false;
        int64_t position = 0;
        bool needFrame = false;
        bool redraw = false;
    };

    bool hasWorkLocked(uint64_t seenItem, uint64_t seenGeneration) const
    {
        return stop || itemSerial != seenItem || needFrame || redraws != redrawsDone
            || (playing && seenGeneration != generation);
    }

    void runControl()
    {
        pthread_setname_np(pthread_self(), "q.play.control");
        std::map<int, std::unique_ptr<SourceDecoder>> decoders;
        uint64_t seenItem = 0, seenGeneration = 0;
        std::shared_ptr<PlayerItem> current;
        for (;;) {
            Snapshot s;
            {
                std::unique_lock l(lock);
                changed.wait(l, [&] { return hasWorkLocked(seenItem, seenGeneration); });
                if (stop)
                    break;
                s = Snapshot {generation, itemSerial, item, playing, position, needFrame, redraws != redrawsDone};
                if (s.redraw && !s.needFrame)
                    redrawsDone = redraws;
            }
            if (s.itemSerial != seenItem) {
                decoders.clear();
                current = s.item;
                seenItem = s.itemSerial;
                if (current)
                    for (const auto* t : current->composition().tracks(MediaKind::video))
                        decoders.emplace(t->trackID(), std::make_unique<SourceDecoder>(current->composition(),
                                                                                       t->trackID()));
            }
            if (!current) {
                completeSeeks(s.generation, true);
                std::lock_guard l(lock);
                if (generation == s.generation)
                    needFrame = false;
                seenGeneration = s.generation;
                continue;
            }
            if (s.needFrame) {
                drawStill(s, decoders);
                continue;
            }
            if (s.redraw) {
                redrawShown(s);
                continue;
            }
            seenGeneration = s.generation;
            if (s.playing)
                playStretch(s, decoders);
        }
        decoders.clear();
    }

    // The source pictures of `ticks`, or nothing when the generation went stale
    // while waiting. Throws the decoder's error.
    std::optional<std::vector<SourceFrame>> sourcesAt(std::map<int, std::unique_ptr<SourceDecoder>>& decoders,
                                                      const std::vector<int>& ids, int64_t ticks, bool seeking,
                                                      uint64_t gen)
    {
        std::vector<std::pair<int, std::shared_future<VideoFramePtr>>> futures;
        for (int id : ids) {
            auto found = decoders.find(id);
            if (found != decoders.end())
                futures.emplace_back(id, found->second->request(ticks, seeking));
        }
        return collect(futures, gen);
    }

    std::optional<std::vector<SourceFrame>> collect(
        const std::vector<std::pair<int, std::shared_future<VideoFramePtr>>>& futures, uint64_t gen)
    {
        std::vector<SourceFrame> out;
        for (const auto& [id, f] : futures) {
            while (f.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
                std::lock_guard l(lock);
                if (stop || generation != gen)
                    return std::nullopt;
            }
            out.push_back(SourceFrame {id, f.get()});
        }
        return out;
    }

    void drawStill(const Snapshot& s, std::map<int, std::unique_ptr<SourceDecoder>>& decoders)
    {
        for (auto& [id, d] : decoders)
            d->dropQueued();
        // A look set after this is read is drawn again once this picture is
        // asked for: the look is set before the count goes up.
        uint64_t lookSeen = 0;
        {
            std::lock_guard l(lock);
            lookSeen = redraws;
        }
        const auto vc = s.item->videoComposition();
        if (vc)
            vc->cancelPending(); // what is still queued is stale now
        // The end of the item shows its last picture.
        const int64_t at = std::clamp<int64_t>(s.position, 0, std::max<int64_t>(0, s.item->duration() - 1));
        std::optional<std::vector<SourceFrame>> sources;
        try {
            sources = sourcesAt(decoders, vc ? vc->sourceTrackIDs() : std::vector<int> {}, at, true, s.generation);
        } catch (const std::exception& e) {
            setStatus(s.item, PlayerItem::Status::failed, e.what());
            {
                std::lock_guard l(lock);
                if (generation == s.generation) {
                    needFrame = false;
                    playing = false;
                }
            }
            completeSeeks(s.generation, true);
            return;
        }
        if (!sources)
            return; // a newer request took its place
        setStatus(s.item, PlayerItem::Status::readyToPlay, {});
        {
            std::lock_guard l(lock);
            if (generation != s.generation)
                return;
            needFrame = false;
            redrawsDone = lookSeen;
            picture = Picture {s.itemSerial, at, *sources};
        }
        compose(vc, s, at, std::move(*sources), true);
    }

    void redrawShown(const Snapshot& s)
    {
        std::vector<SourceFrame> sources;
        int64_t ticks = 0;
        {
            std::lock_guard l(lock);
            if (s.playing || !picture || picture->itemSerial != s.itemSerial)
                return; // playing draws every picture with the newest look anyway
            sources = picture->sources;
            ticks = picture->ticks;
        }
        compose(s.item->videoComposition(), s, ticks, std::move(sources), true);
    }

    void compose(const std::shared_ptr<const VideoCompositing>& vc, const Snapshot& s, int64_t ticks,
                 std::vector<SourceFrame> sources, bool still)
    {
        Drawn base {s.generation, s.itemSerial, ticks, nullptr, sources, still};
        if (!vc) {
            deliver(std::move(base));
            return;
        }
        vc->compose(ticks, std::move(sources), [e = shared_from_this(), base](VideoFramePtr frame) mutable {
            base.frame = std::move(frame);
            e->deliver(std::move(base));
        });
    }

    void playStretch(const Snapshot& s, std::map<int, std::unique_ptr<SourceDecoder>>& decoders)
    {
        const auto item = s.item;
        const int64_t end = item->duration();
        auto vc = item->videoComposition();
        const int64_t d = vc ? std::max<int64_t>(1, vc->frameDurationTicks()) : 1;
        const int limit = vc ? std::max(1, vc->framesInFlight()) : 1;
        const std::vector<int> ids = vc ? vc->sourceTrackIDs() : std::vector<int> {};
        int64_t next = vc ? (s.position / d + 1) * d : end;
        bool hasSound = false;
        for (const auto* t : item->composition().tracks(MediaKind::audio))
            hasSound = hasSound || t->hasSegments();
        {
            std::lock_guard l(lock);
            if (generation != s.generation)
                return;
            playRequested = Clock::now();
            endTicks = end;
            moreFrames = next < end;
            // Tried again on every play: a sound server may have come since.
            soundUnavailable = false;
            soundWanted = hasSound && !muted;
        }
        startSound(s.generation);
        changed.notify_all();

        std::deque<std::pair<int64_t, std::vector<std::pair<int, std::shared_future<VideoFramePtr>>>>> queuedSlots;
        for (;;) {
            {
                std::unique_lock l(lock);
                if (stop || generation != s.generation)
                    break;
                // Request while fewer than the limit are under way.
                while (next < end && framesAhead < limit) {
                    std::vector<std::pair<int, std::shared_future<VideoFramePtr>>> futures;
                    for (int id : ids) {
                        auto found = decoders.find(id);
                        if (found != decoders.end())
                            futures.emplace_back(id, found->second->request(next, false));
                    }
                    queuedSlots.emplace_back(next, std::move(futures));
                    ++framesAhead;
                    next += d;
                }
                moreFrames = next < end;
                if (queuedSlots.empty()) {
                    changed.notify_all();
                    changed.wait(l, [&] {
                        return stop || generation != s.generation || (next < end && framesAhead < limit);
                    });
                    continue;
                }
            }
            auto [ticks, futures] = std::move(queuedSlots.front());
            queuedSlots.pop_front();
            std::optional<std::vector<SourceFrame>> sources;
            try {
                sources = collect(futures, s.generation);
            } catch (const std::exception& e) {
                setStatus(item, PlayerItem::Status::failed, e.what());
                std::lock_guard l(lock);
                if (generation == s.generation) {
                    playing = false;
                    bumpLocked();
                }
                changed.notify_all();
                break;
            }
            if (!sources)
                break;
            {
                std::lock_guard l(lock);
                if (generation != s.generation)
                    break;
                // Already late by a whole frame: not worth drawing.
                if (clockRunning && dueLocked(ticks) + ticksDuration(d) < Clock::now()) {
                    ++statistics.dropped;
                    --framesAhead;
                    continue;
                }
            }
            vc = item->videoComposition();
            compose(vc, s, ticks, std::move(*sources), false);
        }
        for (auto& [id, dec] : decoders)
            dec->dropQueued();
        if (vc)
            vc->cancelPending();
    }

    // --- sound --------------------------------------------------------------

    void startSound(uint64_t gen)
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

    // The item's mix changed: the sound that plays takes it without
    // reopening its output.
    void mixChanged()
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

    void stopSound()
    {
        {
            std::lock_guard l(lock);
            soundBegun = false;
            soundComposition.reset();
            soundMix.reset();
        }
        QMetaObject::invokeMethod(sound, [s = sound] { s->stop(); }, Qt::QueuedConnection);
    }

    std::shared_ptr<PlayerItem> currentItem()
    {
        std::lock_guard l(lock);
        return item;
    }

    AudioClockLink soundLink()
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

    // --- the presentation thread ---------------------------------------------

    void runPresentation()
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
                completeSeeks(gen, true);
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

};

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
    uint64_t gen = 0;
    {
        std::lock_guard l(e.lock);
        previous = e.item;
        e.item = item;
        e.itemComposition = item ? std::make_shared<const Composition>(item->composition()) : nullptr;
        ++e.itemSerial;
        e.bumpLocked();
        gen = e.generation;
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
    e.completeSeeks(gen - 1, false);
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
        e.seeks.push_back(Engine::PendingSeek {gen, std::move(completion)});
    }
    e.changed.notify_all();
    // A seek supersedes the seeks before it.
    e.completeSeeks(gen - 1, false);
    if (noItem)
        e.completeSeeks(gen, true);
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

bool Player::audioUnavailable() const
{
    std::lock_guard l(engine_->lock);
    return engine_->soundUnavailable;
}

} // namespace quorbel::av
