#include "pipeline/video_composition_reader.h"

#include "platform/av/composition_reader.h"
#include "platform/av/cpu_count.h"
#include "platform/av/video_frame_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace quorbel {

namespace {

struct Result {
    av::VideoFramePtr frame;
    std::exception_ptr error;
};

} // namespace

// The sources are read in order, and a picture between two output times that
// no other picture refers to is never decoded (a 60 fps screen under 30 fps
// frames: a third of its pictures, with B-frames); the others decode as they
// would anyway.
//
// Sizes for the processors this process may use. Each source gets a few
// decoder threads (its pictures are needed in order, one per output frame), and
// the frames in flight are the renders running at once plus one decoded ahead
// and one finished waiting to be taken: more would only hold memory, since the
// renderer already spreads each frame over every core.
int VideoCompositionReader::automaticDecoderThreads()
{
    return std::clamp(av::availableCpuCount() / 4, 2, 4);
}

// A frame thread decodes one picture at a time, so the threads a source needs
// to keep up go with its pixels per second. The automatic count serves a 1080p
// source at 60 fps; a larger one (a 2560 × 1600 screen) decodes too slowly for
// the export with it and gets one more, and one of at most a quarter of that
// rate (a 720p camera at 30 fps) keeps up with one fewer, which holds less
// memory. Each thread holds a few decoded pictures of its own.
int VideoCompositionReader::automaticDecoderThreads(const av::AssetTrack& source)
{
    const int threads = automaticDecoderThreads();
    const double rate = static_cast<double>(source.naturalSize.width) * source.naturalSize.height
        * (source.nominalFrameRate > 0 ? source.nominalFrameRate : 60.0);
    constexpr double fullHD60 = 1920.0 * 1080.0 * 60.0;
    if (rate > fullHD60)
        return std::min(threads + 1, 4);
    if (rate <= fullHD60 / 4)
        return std::max(threads - 1, 1);
    return threads;
}

int VideoCompositionReader::automaticFramesInFlight()
{
    return QuorbelCompositor::concurrentRenders() + 2;
}

struct VideoCompositionReader::State : std::enable_shared_from_this<State> {
    State(av::Composition composition, VideoComposition vc, std::vector<int64_t> times, Options options)
        : videoComposition(std::move(vc)), times(std::move(times)),
          source(std::move(composition), sourceOptions(options))
    {
        maxInFlight = options.maxFramesInFlight > 0 ? options.maxFramesInFlight : automaticFramesInFlight();
        const int w = videoComposition.renderWidth, h = videoComposition.renderHeight;
        if (w > 0 && h > 0 && w <= 16384 && h <= 16384)
            pictures = std::make_unique<av::VideoFramePool>(av::PixelFormat::bgra, w, h, av::ColorRange::full,
                                                            av::ColorMatrix::bt709);
    }

    static av::CompositionFrameSource::Options sourceOptions(const Options& options)
    {
        av::CompositionFrameSource::Options o;
        o.output = av::VideoOutputFormat {av::PixelFormat::yuv420p, av::ColorRange::video, 0, 0};
        o.decoderThreads = options.decoderThreads;
        o.skipUnshownFrames = true;
        if (options.decoderThreads <= 0)
            o.decoderThreadsFor = [](const av::AssetTrack& source) { return automaticDecoderThreads(source); };
        return o;
    }

    VideoComposition videoComposition;
    std::vector<int64_t> times;
    av::CompositionFrameSource source; // the feeder's alone
    int maxInFlight = 4;
    std::unique_ptr<av::VideoFramePool> pictures; // destinations of the render size; null for an impossible size
    std::unique_ptr<QuorbelCompositor> compositor = std::make_unique<QuorbelCompositor>();
    std::thread feeder;

    mutable std::mutex lock;
    std::condition_variable changed;
    Status status = Status::unknown;
    std::exception_ptr error;
    std::exception_ptr feedError;
    bool stop = false;
    bool feederDone = false;
    int inFlight = 0;          // started and not yet taken by next()
    size_t started = 0, finished = 0;
    std::deque<Result> results; // finished, in output order

    void feed();
    void deliver(Result r)
    {
        {
            std::lock_guard l(lock);
            results.push_back(std::move(r));
            ++finished;
        }
        changed.notify_all();
    }
};

namespace {

class Request final : public DecodedSourcesRequest {
public:
    Request(std::shared_ptr<VideoCompositionReader::State> state, int64_t time,
            std::shared_ptr<const VideoCompositionInstruction> instruction, std::vector<av::SourceFrame> sources)
        : DecodedSourcesRequest(time, std::move(instruction), std::move(sources)), state_(std::move(state))
    {
    }
    std::shared_ptr<av::VideoFrame> newPixelBuffer() override
    {
        if (!state_->pictures)
            return nullptr;
        // Every pixel is drawn by the renderer (the background covers the
        // frame), so recycled memory is not cleared first.
        return state_->pictures->get();
    }
    void finish(std::shared_ptr<av::VideoFrame> composed) override
    {
        stamp(*composed);
        releaseSources();
        state_->deliver(Result{std::move(composed), nullptr});
    }
    void finishWithError(std::exception_ptr error) override
    {
        releaseSources();
        state_->deliver(Result{nullptr, error ? error : std::make_exception_ptr(FrameNotDrawnError())});
    }
    void finishCancelled() override
    {
        releaseSources();
        state_->deliver(Result{nullptr, nullptr});
    }

private:
    std::shared_ptr<VideoCompositionReader::State> state_;
};

} // namespace

void VideoCompositionReader::State::feed()
{
    const auto instruction = videoComposition.instructions.empty() ? nullptr : videoComposition.instructions.front();
    std::vector<int> ids;
    if (instruction && instruction->requiredSourceTrackIDs)
        ids = *instruction->requiredSourceTrackIDs;
    for (int64_t t : times) {
        {
            std::unique_lock l(lock);
            changed.wait(l, [&] { return stop || inFlight < maxInFlight; });
            if (stop)
                break;
        }
        std::vector<av::SourceFrame> sources;
        try {
            for (int id : ids)
                sources.push_back(av::SourceFrame{id, source.frame(id, t)});
        } catch (...) {
            std::lock_guard l(lock);
            feedError = std::current_exception();
            break;
        }
        auto request = std::make_shared<Request>(shared_from_this(), t, instruction, std::move(sources));
        {
            std::lock_guard l(lock);
            ++inFlight;
            ++started;
        }
        compositor->startRequest(std::move(request));
    }
    {
        std::lock_guard l(lock);
        feederDone = true;
    }
    changed.notify_all();
}

VideoCompositionReader::VideoCompositionReader(av::Composition composition, VideoComposition videoComposition,
                                               std::vector<int64_t> times, Options options)
    : state_(std::make_shared<State>(std::move(composition), std::move(videoComposition), std::move(times), options))
{
}

VideoCompositionReader::~VideoCompositionReader()
{
    cancel();
    if (state_->feeder.joinable())
        state_->feeder.join();
    // Runs what is queued (as cancelled) and waits for renders in flight.
    state_->compositor.reset();
}

std::vector<int64_t> VideoCompositionReader::frameTimes(int64_t end, int64_t frameDurationTicks)
{
    std::vector<int64_t> out;
    const int64_t d = std::max<int64_t>(1, frameDurationTicks);
    if (end > 0)
        out.reserve(static_cast<size_t>((end + d - 1) / d));
    for (int64_t t = 0; t < end; t += d)
        out.push_back(t);
    return out;
}

bool VideoCompositionReader::start()
{
    {
        std::lock_guard l(state_->lock);
        if (state_->status != Status::unknown)
            return state_->status == Status::reading;
        if (state_->videoComposition.instructions.empty()) {
            state_->status = Status::failed;
            state_->error = std::make_exception_ptr(QuorbelError(kBadCompositionRequest));
            return false;
        }
        state_->status = Status::reading;
    }
    state_->feeder = std::thread([s = state_] {
        pthread_setname_np(pthread_self(), "q.frames");
        s->feed();
    });
    return true;
}

av::VideoFramePtr VideoCompositionReader::next()
{
    State& s = *state_;
    std::unique_lock l(s.lock);
    for (;;) {
        if (s.status != Status::reading)
            return nullptr;
        if (!s.results.empty()) {
            Result r = std::move(s.results.front());
            s.results.pop_front();
            --s.inFlight;
            s.changed.notify_all();
            if (r.frame)
                return r.frame;
            if (r.error) {
                s.status = Status::failed;
                s.error = r.error;
                s.stop = true;
                l.unlock();
                s.changed.notify_all();
                s.compositor->cancelAllPendingVideoCompositionRequests();
                return nullptr;
            }
            // A request finished as cancelled: only after a cancel.
            s.status = Status::cancelled;
            return nullptr;
        }
        if (s.feederDone && s.finished == s.started) {
            if (s.feedError) {
                s.status = Status::failed;
                s.error = s.feedError;
            } else {
                s.status = Status::completed;
            }
            return nullptr;
        }
        s.changed.wait(l);
    }
}

void VideoCompositionReader::cancel()
{
    {
        std::lock_guard l(state_->lock);
        if (state_->status == Status::reading || state_->status == Status::unknown)
            state_->status = Status::cancelled;
        state_->stop = true;
    }
    state_->changed.notify_all();
    if (state_->compositor)
        state_->compositor->cancelAllPendingVideoCompositionRequests();
}

VideoCompositionReader::Status VideoCompositionReader::status() const
{
    std::lock_guard l(state_->lock);
    return state_->status;
}

std::exception_ptr VideoCompositionReader::error() const
{
    std::lock_guard l(state_->lock);
    return state_->error;
}

} // namespace quorbel
