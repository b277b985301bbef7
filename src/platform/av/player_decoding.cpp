// The control thread and the decoding threads it asks: the source pictures of
// each output time, paired and handed to the compositor a few frames ahead.

#include "platform/av/player_engine.h"

#include "platform/av/composition_reader.h"
#include "platform/av/cpu_count.h"

#include <algorithm>

#include <pthread.h>

namespace quorbel::av {

namespace {

int playbackDecoderThreads()
{
    // A few frame threads per source: its pictures are needed in order, one
    // per output frame, while the renders take the other cores.
    return std::clamp(availableCpuCount() / 4, 2, 4);
}

} // namespace

// The decoding thread of one source video track: playing reads on with frame
// threads, seeking uses a decoder without them that jumps to key frames and
// decodes no picture that neither is shown nor helps decode one.
class Player::Engine::SourceDecoder {
public:
    SourceDecoder(const Composition& composition, int trackID)
        : trackID_(trackID),
          playing_(composition, CompositionFrameSource::Options {kSourceFormat, playbackDecoderThreads(), 1, false, false, {}}),
          seeking_(composition, CompositionFrameSource::Options {kSourceFormat, 1, 1, true, true, {}})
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

bool Player::Engine::hasWorkLocked(uint64_t seenItem, uint64_t seenGeneration) const
{
    return stop || itemSerial != seenItem || needFrame || redraws != redrawsDone
        || (playing && seenGeneration != generation);
}

void Player::Engine::runControl()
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
            finishSeek(s.generation);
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

std::optional<std::vector<SourceFrame>> Player::Engine::sourcesAt(
    std::map<int, std::unique_ptr<SourceDecoder>>& decoders, const std::vector<int>& ids, int64_t ticks, bool seeking,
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

std::optional<std::vector<SourceFrame>> Player::Engine::collect(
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

void Player::Engine::drawStill(const Snapshot& s, std::map<int, std::unique_ptr<SourceDecoder>>& decoders)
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
        finishSeek(s.generation);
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

void Player::Engine::redrawShown(const Snapshot& s)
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

void Player::Engine::compose(const std::shared_ptr<const VideoCompositing>& vc, const Snapshot& s, int64_t ticks,
                             std::vector<SourceFrame> sources, bool still)
{
    Drawn base {s.generation, s.itemSerial, ticks, nullptr, sources, still, Clock::now()};
    if (!vc) {
        deliver(std::move(base));
        return;
    }
    vc->compose(ticks, std::move(sources), [e = shared_from_this(), base](VideoFramePtr frame) mutable {
        base.frame = std::move(frame);
        e->deliver(std::move(base));
    });
}

void Player::Engine::playStretch(const Snapshot& s, std::map<int, std::unique_ptr<SourceDecoder>>& decoders)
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
            // Late by a whole frame by the time it would be drawn: not worth
            // drawing. When drawing is slower than the clock, the pictures
            // drawn are then ones that arrive in time, rather than every one
            // arriving too late to be shown. With nothing being drawn a
            // picture is drawn at once, and how long it takes corrects the
            // estimate: one slow stretch never leaves every later picture undrawn.
            const auto late = dueLocked(ticks) + ticksDuration(d);
            if (clockRunning && late < Clock::now() + (drawing > 0 ? drawTime : Clock::duration {0})) {
                ++statistics.dropped;
                --framesAhead;
                continue;
            }
            ++drawing;
        }
        vc = item->videoComposition();
        compose(vc, s, ticks, std::move(*sources), false);
    }
    for (auto& [id, dec] : decoders)
        dec->dropQueued();
    if (vc)
        vc->cancelPending();
}

} // namespace quorbel::av
