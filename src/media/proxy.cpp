#include "media/proxy.h"

#include "model/quorbel_error.h"
#include "platform/av/asset.h"
#include "platform/av/media_writer.h"
#include "platform/av/video_reader.h"

#include <pthread.h>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quorbel::Proxy {

namespace {

constexpr int kLongSide = 1920;
constexpr int64_t kBitRate = 2'500'000;
constexpr int kKeyFrameInterval = 15;
// A frame is written when it comes at least 0.94 of 1/30 s after the last one.
constexpr AVRational kMinSpacing{47, 1500};

void removeQuietly(const std::filesystem::path& p)
{
    std::error_code ec;
    std::filesystem::remove(p, ec);
}

// Frames travel from the decoding thread to the writing thread through this
// small queue, so decoding and encoding overlap.
class FrameQueue {
public:
    explicit FrameQueue(size_t capacity) : capacity_(capacity) {}
    bool push(av::VideoFramePtr f)
    {
        std::unique_lock lock(m_);
        notFull_.wait(lock, [&] { return q_.size() < capacity_ || stopped_; });
        if (stopped_)
            return false;
        q_.push_back(std::move(f));
        notEmpty_.notify_one();
        return true;
    }
    // nullptr once closed and empty.
    av::VideoFramePtr pop()
    {
        std::unique_lock lock(m_);
        notEmpty_.wait(lock, [&] { return !q_.empty() || closed_ || stopped_; });
        if (q_.empty() || stopped_)
            return nullptr;
        auto f = std::move(q_.front());
        q_.pop_front();
        notFull_.notify_one();
        return f;
    }
    void close()
    {
        std::lock_guard lock(m_);
        closed_ = true;
        notEmpty_.notify_all();
    }
    void stop() // the consumer gave up
    {
        std::lock_guard lock(m_);
        stopped_ = true;
        notFull_.notify_all();
        notEmpty_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable notFull_, notEmpty_;
    std::deque<av::VideoFramePtr> q_;
    size_t capacity_;
    bool closed_ = false, stopped_ = false;
};

} // namespace

std::optional<std::pair<int, int>> copySize(double w, double h)
{
    if (!(std::isfinite(w) && std::isfinite(h)) || w <= 0 || h <= 0)
        return std::nullopt;
    const double s = std::min(1.0, kLongSide / std::max(w, h));
    const double W = 2 * std::round(w * s / 2);
    const double H = 2 * std::round(h * s / 2);
    if (W < 2 || H < 2)
        return std::nullopt;
    return std::pair<int, int>{static_cast<int>(W), static_cast<int>(H)};
}

std::optional<std::filesystem::path> existing(const Recording& recording)
{
    const auto proxy = recording.folder / "proxy.mov";
    const auto screen = recording.folder / "screen.mov";
    std::error_code e1, e2;
    const auto pt = std::filesystem::last_write_time(proxy, e1);
    const auto st = std::filesystem::last_write_time(screen, e2);
    if (e1 || e2)
        return std::nullopt;
    if (pt >= st)
        return proxy;
    return std::nullopt;
}

void make(const Recording& recording)
{
    const auto folder = recording.folder;
    const auto screenPath = folder / "screen.mov";
    const auto makingPath = folder / "proxy-making.mov";
    const auto finalPath = folder / "proxy.mov";

    auto asset = av::Asset::open(screenPath);
    const auto videos = asset->tracks(av::MediaKind::video);
    if (videos.empty())
        throw QuorbelError("This take has no screen video.");
    const auto track = videos.front();
    const auto size = copySize(track->naturalSize.width, track->naturalSize.height);
    if (!size)
        throw QuorbelError("Couldn't read the screen video.");
    const auto [W, H] = *size;

    removeQuietly(makingPath);

    av::VideoTrackReader::Options ro;
    ro.output = av::VideoOutputFormat{av::PixelFormat::yuv420p, av::ColorRange::video, W, H};
    ro.decoderThreads = 0;
    av::VideoTrackReader reader(track, ro);

    av::MediaWriter writer(makingPath, av::MediaWriter::Container::mov);
    av::VideoEncoderSettings vs;
    vs.codec = av::VideoCodec::h264;
    vs.width = W;
    vs.height = H;
    vs.averageBitRate = kBitRate;
    vs.maxKeyFrameInterval = kKeyFrameInterval;
    vs.allowFrameReordering = false;
    vs.profile = "high";
    vs.expectedFrameRate = 30;
    // A copy for editing only: the fast preset keeps making well ahead of
    // real time at the set bit rate.
    vs.preset = "veryfast";
    vs.timeBase = track->timeBase; // frames keep their source times exactly
    vs.displayMatrix = track->displayMatrix;
    const int input = writer.addVideoInput(vs);
    try {
        writer.start();
    } catch (const QuorbelError& e) {
        throw QuorbelError(e.message().empty() ? "Couldn't write the preview copy." : e.message());
    }

    // The writing side runs on its own thread, "quorbel.proxy".
    FrameQueue queue(4);
    bool appendFailed = false;
    std::thread pump([&] {
        pthread_setname_np(pthread_self(), "quorbel.proxy");
        try {
            while (auto f = queue.pop()) {
                if (!writer.appendVideo(input, *f, f->pts())) {
                    appendFailed = true;
                    queue.stop();
                    return;
                }
            }
        } catch (...) {
            appendFailed = true;
            queue.stop();
        }
    });

    // Thinning happens before conversion, so dropped frames cost no scaling.
    bool haveLast = false;
    int64_t lastPts = 0;
    int written = 0;
    const AVRational tb = track->timeBase;
    std::string readFailure;
    try {
        for (const AVFrame* raw = reader.nextRaw(); raw; raw = reader.nextRaw()) {
            if (haveLast
                && av::compareTimes(raw->pts - lastPts, tb, kMinSpacing.num, AVRational{1, kMinSpacing.den}) < 0)
                continue;
            haveLast = true;
            lastPts = raw->pts;
            if (!queue.push(reader.convert(raw)))
                break; // the writing side failed
            ++written;
        }
    } catch (const QuorbelError& e) {
        readFailure = e.message();
    } catch (const std::exception& e) {
        readFailure = std::string("Couldn't read the screen video: ") + e.what();
    }
    if (readFailure.empty())
        readFailure = reader.readError();
    if (readFailure.empty() && written == 0)
        readFailure = "Couldn't read the screen video."; // a track without a single picture
    queue.close();
    pump.join();

    if (appendFailed || !readFailure.empty()) {
        std::string why = writer.error();
        writer.cancel();
        removeQuietly(makingPath);
        if (why.empty())
            why = readFailure;
        throw QuorbelError(why.empty() ? "Couldn't make the preview copy." : why);
    }
    try {
        writer.finish();
    } catch (const QuorbelError& e) {
        removeQuietly(makingPath);
        throw QuorbelError(e.message().empty() ? "Couldn't make the preview copy." : e.message());
    }
    // One rename puts the finished copy in place of the previous one, so
    // there is never a moment without a usable copy.
    std::error_code ec;
    std::filesystem::rename(makingPath, finalPath, ec);
    if (ec)
        throw QuorbelError("Couldn't move the preview copy into place: " + ec.message() + ".");
}

} // namespace quorbel::Proxy
