#pragma once
// The shared frame-reading engine of the picture analyses (text scan, face
// scan, the check of an exported file). It reads the video track of a movie
// once from start to end, looks at a frame every `step` seconds, passes over
// frames whose picture has not changed since the last analysed one (but never
// for longer than `maxGap` seconds), and hands every other frame to the
// caller's analysis. Analyses run on worker threads beside the reading, at most
// `concurrent` at a time, so they may finish in any order; the results come
// back sorted by time.
//
// Pictures handed to an analysis are 8-bit luma, full range (a file in video
// range is expanded), one plane.

#include "media/text_scanner.h"
#include "model/quorbel_error.h"
#include "platform/av/video_frame.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <vector>

namespace quorbel::FrameSampler {

template <typename T>
struct Result {
    double t = 0;    // the analysed frame's time from the start of the track
    double prev = 0; // the latest time before `t` at which the picture still
                     // matched the previous analysed frame; 0 for the first
    bool same = false; // analysed only because the largest gap passed: the
                       // picture is that of the previous analysed frame
    T value {};
};

template <typename T>
struct Reading {
    double duration = 0.1; // the track's duration, at least 0.1 s
    std::vector<Result<T>> results; // ascending by t
};

using Progress = std::function<void(double fraction)>;

namespace detail {

// The track's frames in presentation order. A looked-at frame comes with its
// luma grid; its picture is converted to luma only when asked for, on any
// thread, since most formats give the grid straight from the decoded luma
// plane and only analysed frames need the picture.
class Frames {
public:
    // Throws the media layer's error when the file cannot be opened, and
    // QuorbelError "This video has no picture to read." without a video track.
    explicit Frames(const std::filesystem::path& url);
    ~Frames();
    Frames(const Frames&) = delete;
    Frames& operator=(const Frames&) = delete;

    double span() const { return span_; }

    struct Frame {
        double t = 0; // presentation time minus the track's start, seconds
        TextScanner::LumaGrid grid {}; // that of the picture in luma
        av::VideoFramePtr picture; // in luma, when the grid needed it
        std::shared_ptr<const AVFrame> decoded; // otherwise the decoded frame
    };
    // The next frame whose time is at least `due` less 0.001 s; the frames
    // before it are decoded and passed over. Nothing at the end of the track.
    // Throws CancellationError when a stop is requested (looked at for every
    // frame), and QuorbelError "Couldn't read the screen video." when the file
    // stops reading on an error.
    std::optional<Frame> next(double due, const std::stop_token& stop);

    // The frame's picture in luma. Safe on any thread while next() reads on;
    // throws the media layer's error when the picture cannot be converted.
    av::VideoFramePtr picture(const Frame& frame) const;

private:
    struct Reader;
    std::unique_ptr<Reader> reader_;
    double span_ = 0.1;
};

// A bounded pool of worker threads made for one reading: a thread is started
// only when a job finds every earlier one busy, up to `limit`. The destructor
// lets the jobs under way end and joins the threads.
class Workers {
public:
    explicit Workers(int limit);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    void run(std::function<void()> job);

private:
    struct State;
    std::shared_ptr<State> state_;
    int limit_ = 1;
    std::vector<std::jthread> threads_;
};

} // namespace detail

// Reads `url` and returns its duration and one result per analysed frame.
// `analysis` is called with a picture (const av::VideoFrame&) on a worker
// thread and must not throw; `progress` is called on the calling thread after
// each analysed frame with a fraction of at most 0.99, and with 1.0 at the end.
// Throws as detail::Frames says; a requested stop ends the reading with
// CancellationError after the analyses under way have returned.
template <typename Analysis>
auto read(const std::filesystem::path& url, double step, double maxGap, int concurrent, const Progress& progress,
          Analysis&& analysis, std::stop_token stop = {})
    -> Reading<std::decay_t<std::invoke_result_t<Analysis&, const av::VideoFrame&>>>
{
    using T = std::decay_t<std::invoke_result_t<Analysis&, const av::VideoFrame&>>;
    detail::Frames frames(url);
    const double span = frames.span();
    const int limit = std::max(concurrent, 1);

    // Finished analyses, in the order they finished; only the reading thread
    // takes them out.
    struct Finished {
        std::mutex lock;
        std::condition_variable ready;
        std::deque<Result<T>> results;
        std::exception_ptr error;
        int count = 0;
    };
    auto finished = std::make_shared<Finished>();
    std::vector<Result<T>> results;
    int inFlight = 0;
    auto collectOne = [&] {
        std::unique_lock lock(finished->lock);
        finished->ready.wait(lock, [&] { return finished->count > 0; });
        if (finished->error)
            std::rethrow_exception(finished->error);
        results.push_back(std::move(finished->results.front()));
        finished->results.pop_front();
        finished->count -= 1;
        inFlight -= 1;
    };

    {
        detail::Workers workers(limit);
        std::optional<TextScanner::LumaGrid> lastGrid;
        double lastAnalysed = 0, lastSame = 0, nextDue = 0;
        while (auto frame = frames.next(nextDue, stop)) {
            const double s = frame->t;
            nextDue = s + step;
            const TextScanner::LumaGrid grid = frame->grid;
            bool changed = !lastGrid;
            if (!changed)
                for (size_t i = 0; i < grid.size(); ++i)
                    if (std::abs(int(grid[i]) - int((*lastGrid)[i])) >= 2) {
                        changed = true;
                        break;
                    }
            const bool gapPassed = lastGrid && !(maxGap > s - lastAnalysed);
            if (!changed && !gapPassed) {
                lastSame = s;
                continue;
            }
            const double prev = results.empty() && inFlight == 0 ? 0 : lastSame;
            if (inFlight >= limit)
                collectOne();
            workers.run([finished, &analysis, &frames, looked = std::move(*frame), s, prev, same = !changed] {
                Result<T> result {s, prev, same, {}};
                std::exception_ptr error;
                try {
                    const av::VideoFramePtr picture = frames.picture(looked);
                    result.value = analysis(*picture);
                } catch (...) {
                    error = std::current_exception();
                }
                std::lock_guard lock(finished->lock);
                if (error && !finished->error)
                    finished->error = error;
                finished->results.push_back(std::move(result));
                finished->count += 1;
                finished->ready.notify_one();
            });
            lastGrid = grid;
            if (progress)
                progress(std::min(s / span, 0.99));
            lastAnalysed = s;
            lastSame = s;
            inFlight += 1;
        }
        while (inFlight > 0)
            collectOne();
    }
    std::stable_sort(results.begin(), results.end(),
                     [](const Result<T>& a, const Result<T>& b) { return a.t < b.t; });
    if (progress)
        progress(1.0);
    return {span, std::move(results)};
}

} // namespace quorbel::FrameSampler
