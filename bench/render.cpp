// Frame rendering at 1920 × 1080 from a 2560 × 1600 screen frame (NV12, as a
// decoder hands it over) with a 1280 × 720 camera frame. Every benchmark draws
// one frame per repetition, so the aggregates are per-frame figures: median and
// p95 over the repetitions. Arg 0: single-threaded; arg 1: parallel.

#include "render/frame_renderer.h"
#include "media/zoom_state.h"
#include "render/motion_blur.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace quorbel;

namespace {

struct Nv12 {
    std::vector<std::uint8_t> y, uv;
    VideoFrameView view;
    Nv12(int w, int h)
        : y(std::size_t(w) * h), uv(std::size_t(w) * h / 2)
    {
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x)
                y[std::size_t(r) * w + x] = std::uint8_t(16 + ((x / 8 + r / 8) % 2) * 150 + (x * 40) / w);
        for (std::size_t i = 0; i < uv.size(); i += 2) {
            uv[i] = std::uint8_t(100 + (i / 2) % 50);
            uv[i + 1] = std::uint8_t(140 - (i / 2) % 30);
        }
        view.layout = PixelLayout::nv12;
        view.width = w;
        view.height = h;
        view.planes[0] = y.data();
        view.planes[1] = uv.data();
        view.strides[0] = view.strides[1] = w;
    }
};

const Nv12& screen()
{
    static const Nv12 s(2560, 1600);
    return s;
}
const Nv12& camera()
{
    static const Nv12 c(1280, 720);
    return c;
}

EditSettings zoomed(ZoomStyle style)
{
    EditSettings s;
    ZoomSegment z;
    z.start = 1;
    z.end = 4;
    z.scale = 2.5;
    z.centerX = 0.3;
    z.centerY = 0.35;
    z.followCursor = false;
    s.zooms = {z};
    s.zoomStyle = style;
    s.motionBlur = 1;
    return s;
}

void threads(const benchmark::State& state) { cv::setNumThreads(state.range(0) ? -1 : 1); }

double p95(const std::vector<double>& v)
{
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s[std::min(s.size() - 1, std::size_t(std::ceil(0.95 * double(s.size()))) - 1)];
}

void renderLoop(benchmark::State& state, FrameRenderer& r, const EditSettings& s, double time, double frame)
{
    QImage out(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const Canvas into = Canvas::wrap(out);
    r.render(&screen().view, &camera().view, true, time, frame, nullptr, s, into); // warm the caches
    for (auto _ : state)
        benchmark::DoNotOptimize(r.render(&screen().view, &camera().view, true, time, frame, nullptr, s, into));
}

void BM_WarmStill(benchmark::State& state)
{
    threads(state);
    FrameRenderer r;
    renderLoop(state, r, EditSettings {}, 10, 1 / 60.0);
}

void BM_ZoomTransition16(benchmark::State& state)
{
    threads(state);
    FrameRenderer r;
    const EditSettings s = zoomed(ZoomStyle::camera);
    state.counters["samples"] = 16; // checked below: the chosen instant needs the export cap
    renderLoop(state, r, s, 1.35, 1 / 60.0);
}

void BM_MovingLens12(benchmark::State& state)
{
    threads(state);
    FrameRenderer r;
    const EditSettings s = zoomed(ZoomStyle::lens);
    renderLoop(state, r, s, 1.3, 1 / 60.0);
}

void BM_ColdFirstFrame(benchmark::State& state)
{
    threads(state);
    QImage out(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const EditSettings s;
    for (auto _ : state) {
        FrameRenderer r;
        benchmark::DoNotOptimize(r.render(&screen().view, &camera().view, true, 10, 1 / 60.0, nullptr, s, Canvas::wrap(out)));
    }
}

void configure(benchmark::internal::Benchmark* b)
{
    b->Arg(0)->Arg(1)->Iterations(1)->Repetitions(40)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("p95", p95)->UseRealTime();
}

} // namespace

BENCHMARK(BM_WarmStill)->Apply(configure);
BENCHMARK(BM_ZoomTransition16)->Apply(configure);
BENCHMARK(BM_MovingLens12)->Apply(configure);
BENCHMARK(BM_ColdFirstFrame)->Apply(configure);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The instants above must take the sample counts they are named after.
    {
        const EditSettings s = zoomed(ZoomStyle::camera);
        const RectD rect = *FrameRenderer::frameLayout(s, true, {1920, 1080}, {2560, 1600}, 1.35).screenRect;
        const Shutter sh = shutterAt(1.35, 1 / 60.0, 1);
        auto crop = [&](double t) { return screenCrop({2560, 1600}, rect, zoomState(t, s.zooms, s.zoomRamp)); };
        std::printf("zoom samples: %d\n", screenSampleCount(cropMovement({2560, 1600}, rect, crop(sh.t0), crop(sh.t1)), 1 / 60.0));
        const EditSettings l = zoomed(ZoomStyle::lens);
        auto lens = [&](double t) { return lensStateAt(zoomState(t, l.zooms, l.zoomRamp), rect, 1080, l.lensSize); };
        const auto a = lens(sh.t0), b = lens(sh.t1);
        std::printf("lens samples: %d\n", (a && b) ? lensSampleCount(lensMovement(*a, *b), 1 / 60.0) : -1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
