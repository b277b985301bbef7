#include "media/proxy.h"

#include "model/quorbel_error.h"
#include "platform/av/asset.h"
#include "platform/av/media_writer.h"
#include "platform/av/pending_file.h"
#include "platform/av/video_reader.h"
#include "platform/av/writer_pump.h"

#include <cmath>
#include <future>
#include <map>
#include <mutex>
#include <system_error>

namespace quorbel::Proxy {

namespace {

constexpr int kLongSide = 1920;
constexpr int64_t kBitRate = 2'500'000;
constexpr int kKeyFrameInterval = 15;
// A frame is written when it comes at least 0.94 of 1/30 s after the last one.
constexpr AVRational kMinSpacing{47, 1500};

// Hands the frames to the pump, thinned to at most about 30 a second before
// they are converted, so dropped frames cost no scaling. Returns why reading
// failed, or nothing.
std::string thinAndConvert(av::VideoTrackReader& reader, AVRational tb, av::WriterPump<av::VideoFramePtr>& pump)
{
    bool haveLast = false;
    int64_t lastPts = 0;
    int written = 0;
    std::string failure;
    try {
        for (const AVFrame* raw = reader.nextRaw(); raw; raw = reader.nextRaw()) {
            if (haveLast
                && av::compareTimes(raw->pts - lastPts, tb, kMinSpacing.num, AVRational{1, kMinSpacing.den}) < 0)
                continue;
            haveLast = true;
            lastPts = raw->pts;
            if (!pump.push(reader.convert(raw)))
                break; // the writing side failed
            ++written;
        }
    } catch (const QuorbelError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = std::string("Couldn't read the screen video: ") + e.what();
    }
    if (failure.empty())
        failure = reader.readError();
    if (failure.empty() && written == 0)
        failure = "Couldn't read the screen video."; // a track without a single picture
    return failure;
}

void makeCopy(const Recording& recording)
{
    const auto folder = recording.folder;
    auto asset = av::Asset::open(folder / "screen.mov");
    const auto videos = asset->tracks(av::MediaKind::video);
    if (videos.empty())
        throw QuorbelError("This take has no screen video.");
    const auto track = videos.front();
    const auto size = copySize(track->naturalSize.width, track->naturalSize.height);
    if (!size)
        throw QuorbelError("Couldn't read the screen video.");
    const auto [W, H] = *size;

    av::VideoTrackReader::Options ro;
    ro.output = av::VideoOutputFormat{av::PixelFormat::yuv420p, av::ColorRange::video, W, H};
    ro.decoderThreads = 0;
    av::VideoTrackReader reader(track, ro);

    // Written under a name of its own and moved over "proxy.mov" in one
    // rename when complete, so there is never a moment without a usable copy.
    std::unique_ptr<av::PendingFile> file;
    try {
        file = std::make_unique<av::PendingFile>(folder / "proxy.mov");
    } catch (const std::system_error&) {
        throw QuorbelError("Couldn't write the preview copy.");
    }
    av::MediaWriter writer(file->path(), av::MediaWriter::Container::mov, file->destination());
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

    // Decoding runs on this thread, encoding on the pump's, "quorbel.proxy".
    av::WriterPump<av::VideoFramePtr> pump(
        writer, input, 4, [](av::MediaWriter& w, int in, av::VideoFramePtr& f) { return w.appendVideo(in, *f, f->pts()); },
        "quorbel.proxy");
    const std::string readFailure = thinAndConvert(reader, track->timeBase, pump);
    const bool appended = pump.finish();

    if (!appended || !readFailure.empty()) {
        std::string why = writer.error();
        writer.cancel();
        if (why.empty())
            why = readFailure;
        throw QuorbelError(why.empty() ? "Couldn't make the preview copy." : why);
    }
    try {
        writer.finish();
    } catch (const QuorbelError& e) {
        throw QuorbelError(e.message().empty() ? "Couldn't make the preview copy." : e.message());
    }
    std::error_code ec;
    if (!file->commit(&ec))
        throw QuorbelError("Couldn't move the preview copy into place: " + ec.message() + ".");
}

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
    // A take reopened while its first copy is still being made asks again:
    // the second request joins the first rather than writing beside it.
    static std::mutex lock;
    static std::map<std::filesystem::path, std::shared_future<void>> running;
    std::error_code ec;
    std::filesystem::path key = std::filesystem::weakly_canonical(recording.folder, ec);
    if (ec)
        key = recording.folder;
    std::promise<void> done;
    std::shared_future<void> making;
    bool mine = false;
    {
        std::lock_guard guard(lock);
        if (const auto it = running.find(key); it != running.end()) {
            making = it->second;
        } else {
            making = done.get_future().share();
            running.emplace(key, making);
            mine = true;
        }
    }
    if (mine) {
        try {
            makeCopy(recording);
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
        // Gone before anyone hears the end, so a later request makes anew.
        std::lock_guard guard(lock);
        running.erase(key);
    }
    making.get(); // the making's error, rethrown to everyone who waited
}

} // namespace quorbel::Proxy
