#include "export/gif_export.h"

#include "export/gif_writer.h"
#include "pipeline/video_composition.h"
#include "pipeline/video_composition_reader.h"
#include "platform/av/av_support.h"
#include "platform/av/cpu_count.h"
#include "platform/av/pending_file.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <system_error>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/pixdesc.h>
}

namespace quorbel::CompositionBuilder {

namespace {

constexpr const char* kCannotCreate = "Couldn't create the GIF file.";
constexpr const char* kCannotFinish = "Couldn't finish writing the GIF.";
constexpr const char* kStoppedReading = "Export stopped while reading the take.";
constexpr const char* kNotAvailable = "Export is not available for this take.";

// Reduces each picture to its own 256-colour palette: a palette made from
// that picture alone, and error-diffusion mapping onto it.
class PaletteReducer {
public:
    PaletteReducer(int width, int height)
    {
        graph_.reset(avfilter_graph_alloc());
        if (!graph_)
            throw QuorbelError(kCannotCreate);
        graph_->nb_threads = 1;
        char args[160];
        std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/15:pixel_aspect=1/1", width, height,
                      static_cast<int>(AV_PIX_FMT_BGRA));
        if (avfilter_graph_create_filter(&src_, avfilter_get_by_name("buffer"), "in", args, nullptr, graph_.get()) < 0
            || avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                            graph_.get())
                < 0)
            throw QuorbelError(kCannotCreate);
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        if (!outputs || !inputs) {
            avfilter_inout_free(&outputs);
            avfilter_inout_free(&inputs);
            throw QuorbelError(kCannotCreate);
        }
        outputs->name = av_strdup("in");
        outputs->filter_ctx = src_;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_;
        const int r = avfilter_graph_parse_ptr(
            graph_.get(),
            "split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];[b][p]paletteuse=new=1",
            &inputs, &outputs, nullptr);
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        if (r < 0 || avfilter_graph_config(graph_.get(), nullptr) < 0)
            throw QuorbelError(kCannotCreate);
    }

    // Hands one picture in (null: the end) and keeps the reduced pictures that
    // come out; false on failure.
    bool process(const av::VideoFrame* picture, int64_t index)
    {
        if (!push(picture, index))
            return false;
        for (;;) {
            av::FramePtr f = av::makeFrame();
            if (av_buffersink_get_frame(sink_, f.get()) < 0)
                return true; // none ready yet, or the end
            if (f->format != AV_PIX_FMT_PAL8 || !f->data[1])
                return false;
            out_.push_back(std::move(f));
        }
    }
    // The reduced pictures not taken yet, oldest first.
    std::deque<av::FramePtr>& out() { return out_; }

private:
    bool push(const av::VideoFrame* picture, int64_t index)
    {
        if (!picture)
            return av_buffersrc_add_frame_flags(src_, nullptr, 0) >= 0;
        const av::FramePtr f = av::cloneFrame(picture->avFrame());
        if (!f)
            return false;
        f->pts = index;
        return av_buffersrc_add_frame_flags(src_, f.get(), 0) >= 0;
    }
    av::FilterGraphPtr graph_;
    AVFilterContext* src_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    std::deque<av::FramePtr> out_;
};

// The reduced pictures on their way into the file. Each picture's palette is
// its own, so several pictures are reduced at once, one per reducer: picture
// i goes to reducer i mod n, and each reducer gives its pictures back in the
// order they went in.
class GifFrames {
public:
    GifFrames(const std::filesystem::path& file, int width, int height, int64_t count, const ExportProgress& progress)
        : count_(count), progress_(progress)
    {
        if (!gif_.open(file, width, height, 0))
            throw QuorbelError(kCannotCreate);
        const int64_t reducers = std::clamp<int64_t>(av::availableCpuCount(), 1, 8);
        for (int64_t k = 0; k < std::min(reducers, count); ++k)
            reducers_.push_back(std::make_unique<PaletteReducer>(width, height));
    }

    // Takes the next picture; a batch goes through the reducers as soon as
    // there is a picture for each, or the last picture has come.
    void add(av::VideoFramePtr picture)
    {
        batch_.push_back(std::move(picture));
        ++taken_;
        if (batch_.size() == reducers_.size() || taken_ == count_)
            reduce(taken_ - static_cast<int64_t>(batch_.size()));
    }
    // The end: every reducer gives back what it still holds.
    void drain() { reduce(count_); }
    // Completes the file; false when not every picture could be written.
    bool finish() { return written_ == count_ && gif_.finish(); }

private:
    // Runs the reducers side by side on the batch (picture first + k for
    // reducer k; an empty batch ends the reducers), then writes what is ready.
    void reduce(int64_t first)
    {
        std::atomic<bool> failed {false};
        cv::parallel_for_(cv::Range(0, static_cast<int>(reducers_.size())), [&](const cv::Range& r) {
            for (int k = r.start; k < r.end; ++k) {
                const auto* picture = static_cast<size_t>(k) < batch_.size() ? batch_[static_cast<size_t>(k)].get() : nullptr;
                if ((picture || batch_.empty()) && !reducers_[static_cast<size_t>(k)]->process(picture, first + k))
                    failed = true;
            }
        });
        batch_.clear();
        if (failed)
            throw QuorbelError(kCannotFinish);
        writeReady();
    }
    void writeReady()
    {
        const auto n = static_cast<int64_t>(reducers_.size());
        for (;;) {
            auto& ready = reducers_[static_cast<size_t>(written_ % n)]->out();
            if (ready.empty() || written_ >= count_)
                return;
            const av::FramePtr f = std::move(ready.front());
            ready.pop_front();
            if (!gif_.addFrame(f->data[0], f->linesize[0], reinterpret_cast<const uint32_t*>(f->data[1]),
                               gifDelay(written_)))
                throw QuorbelError(kCannotFinish);
            ++written_;
            if (progress_)
                progress_(static_cast<double>(written_) / static_cast<double>(count_) * 0.9);
        }
    }

    GifWriter gif_;
    const int64_t count_;
    const ExportProgress& progress_;
    std::vector<std::unique_ptr<PaletteReducer>> reducers_;
    std::vector<av::VideoFramePtr> batch_;
    int64_t taken_ = 0, written_ = 0;
};

// Round halves away from zero (std::round) of a frame number × 100 / 15.
int64_t centiseconds(int64_t frame) { return static_cast<int64_t>(std::round(static_cast<double>(frame) * 100.0 / 15.0)); }

} // namespace

std::pair<int, int> gifSize(OutputAspect aspect)
{
    const auto [w, h] = baseSize(aspect);
    const double s = 480.0 / std::min(w, h);
    return {static_cast<int>(2 * std::round(w * s * 0.5)), static_cast<int>(2 * std::round(s * h * 0.5))};
}

int64_t gifFrameCount(double seconds)
{
    if (!std::isfinite(seconds) || seconds * 15 < 1)
        return 1;
    const double n = std::floor(seconds * 15);
    return n >= 9.0e15 ? static_cast<int64_t>(9.0e15) : static_cast<int64_t>(n);
}

int gifDelay(int64_t i) { return static_cast<int>(centiseconds(i + 1) - centiseconds(i)); }

void exportGIF(const BaseComposition& base, const EditSettings& settings, const std::filesystem::path& to,
               const ExportProgress& progress, std::stop_token cancel)
{
    auto renderer = std::make_shared<FrameRenderer>();
    if (!base.composition)
        throw QuorbelError(kStoppedReading);
    // As for MP4: a take whose video covers no time has nothing to show, and
    // an empty GIF must never replace the user's file.
    if (base.duration <= 0 || base.composition->tracks(av::MediaKind::video).empty())
        throw QuorbelError(kNotAvailable);
    const av::Composition asset = *base.composition;
    VideoComposition vc = videoComposition(base, settings, renderer, false);
    std::tie(vc.renderWidth, vc.renderHeight) = gifSize(settings.aspect);
    vc.frameDuration = AVRational{1, 15};

    const int64_t count = gifFrameCount(base.durationSeconds());
    std::vector<int64_t> times;
    times.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        times.push_back(i * av::kTimescale / 15); // i/15 s exactly: 40 ticks apart
    VideoCompositionReader reader(asset, vc, std::move(times));

    std::unique_ptr<av::PendingFile> file;
    try {
        file = std::make_unique<av::PendingFile>(to);
    } catch (const std::system_error&) {
        throw QuorbelError(kCannotCreate);
    }
    GifFrames frames(file->path(), vc.renderWidth, vc.renderHeight, count, progress);
    const std::stop_callback stopReading(cancel, [&reader] { reader.cancel(); });
    if (!reader.start())
        throw QuorbelError(kStoppedReading);
    for (int64_t i = 0; i < count; ++i) {
        av::VideoFramePtr picture = reader.next();
        if (cancel.stop_requested())
            throw CancellationError();
        if (!picture)
            throwReaderError(reader.status() == VideoCompositionReader::Status::failed ? reader.error() : nullptr,
                             kStoppedReading);
        frames.add(std::move(picture));
    }
    frames.drain();
    if (cancel.stop_requested())
        throw CancellationError();
    if (!frames.finish() || !file->commit())
        throw QuorbelError(kCannotFinish);
    if (progress)
        progress(1.0);
}

} // namespace quorbel::CompositionBuilder
