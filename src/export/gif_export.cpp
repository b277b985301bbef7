#include "export/gif_export.h"

#include "export/gif_writer.h"
#include "export/pending_file.h"
#include "platform/av/av_support.h"
#include "platform/av/cpu_count.h"
#include "pipeline/video_composition.h"
#include "pipeline/video_composition_reader.h"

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

struct GraphDeleter {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};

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
        AVFrame* f = av_frame_clone(picture->avFrame());
        if (!f)
            return false;
        f->pts = index;
        const int r = av_buffersrc_add_frame_flags(src_, f, 0);
        av_frame_free(&f);
        return r >= 0;
    }
    std::unique_ptr<AVFilterGraph, GraphDeleter> graph_;
    AVFilterContext* src_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    std::deque<av::FramePtr> out_;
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
               const ExportProgress& progress, const std::shared_ptr<CancellationToken>& cancel)
{
    const auto report = [&](double p) {
        if (progress)
            progress(p);
    };
    const auto cancelled = [&] { return cancel && cancel->isCancelled(); };

    auto renderer = std::make_shared<FrameRenderer>();
    if (!base.composition)
        throw QuorbelError(kStoppedReading);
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

    std::unique_ptr<PendingFile> file;
    try {
        file = std::make_unique<PendingFile>(to);
    } catch (const std::system_error&) {
        throw QuorbelError(kCannotCreate);
    }
    GifWriter gif;
    if (!gif.open(file->path(), vc.renderWidth, vc.renderHeight, 0))
        throw QuorbelError(kCannotCreate);
    // Each picture's palette is its own, so several pictures are reduced at
    // once, one per reducer: picture i goes to reducer i mod n, and each
    // reducer gives its pictures back in the order they went in.
    const int64_t reducerCount = std::clamp<int64_t>(av::availableCpuCount(), 1, 8);
    std::vector<std::unique_ptr<PaletteReducer>> reducers;
    for (int64_t k = 0; k < std::min(reducerCount, count); ++k)
        reducers.push_back(std::make_unique<PaletteReducer>(vc.renderWidth, vc.renderHeight));
    const auto n = static_cast<int64_t>(reducers.size());

    const CancellationToken::Handler stopReading =
        cancel ? cancel->onCancel([&reader] { reader.cancel(); }) : CancellationToken::Handler();
    if (!reader.start())
        throw QuorbelError(kStoppedReading);

    int64_t written = 0;
    const auto writeReady = [&] {
        for (;;) {
            auto& ready = reducers[static_cast<size_t>(written % n)]->out();
            if (ready.empty() || written >= count)
                return;
            const av::FramePtr f = std::move(ready.front());
            ready.pop_front();
            if (!gif.addFrame(f->data[0], f->linesize[0], reinterpret_cast<const uint32_t*>(f->data[1]),
                              gifDelay(written)))
                throw QuorbelError(kCannotFinish);
            ++written;
            report(static_cast<double>(written) / static_cast<double>(count) * 0.9);
        }
    };
    // Runs the reducers on `batch` (picture first + k for reducer k; null
    // pictures end the reducers) side by side.
    std::vector<av::VideoFramePtr> batch;
    const auto reduce = [&](int64_t first) {
        std::atomic<bool> failed {false};
        cv::parallel_for_(cv::Range(0, static_cast<int>(n)), [&](const cv::Range& r) {
            for (int k = r.start; k < r.end; ++k) {
                const auto picture = static_cast<size_t>(k) < batch.size() ? batch[static_cast<size_t>(k)].get() : nullptr;
                if ((picture || batch.empty()) && !reducers[static_cast<size_t>(k)]->process(picture, first + k))
                    failed = true;
            }
        });
        batch.clear();
        if (failed)
            throw QuorbelError(kCannotFinish);
        writeReady();
    };
    for (int64_t i = 0; i < count; ++i) {
        av::VideoFramePtr picture = reader.next();
        if (cancelled())
            throw CancellationError();
        if (!picture) {
            if (reader.status() == VideoCompositionReader::Status::failed) {
                if (auto e = reader.error()) {
                    try {
                        std::rethrow_exception(e);
                    } catch (const av::MediaError&) {
                        throw;
                    } catch (...) {
                    }
                }
            }
            throw QuorbelError(kStoppedReading);
        }
        batch.push_back(std::move(picture));
        if (static_cast<int64_t>(batch.size()) == n || i + 1 == count)
            reduce(i + 1 - static_cast<int64_t>(batch.size()));
    }
    reduce(count); // the end: every reducer gives back what it still holds
    if (cancelled())
        throw CancellationError();
    if (written != count || !gif.finish() || !file->commit())
        throw QuorbelError(kCannotFinish);
    report(1.0);
}

} // namespace quorbel::CompositionBuilder
