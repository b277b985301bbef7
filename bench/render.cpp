// Frame rendering at 1920 × 1080 from a 2560 × 1600 screen frame (NV12, as a
// decoder hands it over) with a 1280 × 720 camera frame. Every benchmark draws
// one frame per repetition, so the aggregates are per-frame figures: median and
// p95 over the repetitions. Arg 0: single-threaded; arg 1: parallel.
//
// Targets (parallel): warm still frame ≤ 5 ms, zoom transition at 16 samples
// ≤ 30 ms, a frame with texts, a caption, a key badge and 10 face covers ≤ 8 ms.

#include "render/frame_renderer.h"
#include "media/screen_crop.h"
#include "model/recording_meta.h"
#include "render/motion_blur.h"
#include "render/canvas.h"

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

// The instants of the moving-zoom and moving-lens benchmarks.
constexpr double kZoomInstant = 1.35;
constexpr double kLensInstant = 1.3;

// Samples the renderer takes at `time` for the zoom (camera style) and the lens.
int zoomSamplesAt(double time)
{
    const EditSettings s = zoomed(ZoomStyle::camera);
    const RectD rect = *FrameRenderer::frameLayout(s, true, {1920, 1080}, {2560, 1600}, time).screenRect;
    const Shutter sh = shutterAt(time, 1 / 60.0, 1);
    auto crop = [&](double t) { return screenCrop({2560, 1600}, rect, zoomState(t, s.zooms, s.zoomRamp)); };
    return screenSampleCount(cropMovement({2560, 1600}, rect, crop(sh.t0), crop(sh.t1)), 1 / 60.0);
}
int lensSamplesAt(double time)
{
    const EditSettings l = zoomed(ZoomStyle::lens);
    const RectD rect = *FrameRenderer::frameLayout(l, true, {1920, 1080}, {2560, 1600}, time).screenRect;
    const Shutter sh = shutterAt(time, 1 / 60.0, 1);
    auto lens = [&](double t) { return lensStateAt(zoomState(t, l.zooms, l.zoomRamp), rect, 1080, l.lensSize); };
    const auto a = lens(sh.t0), b = lens(sh.t1);
    return (a && b) ? lensSampleCount(lensMovement(*a, *b), 1 / 60.0) : -1;
}

// A busy frame: five text overlays, a caption, a key badge, the pointer and ten
// face covers spread over the screen with faces hidden.
EditSettings busy()
{
    EditSettings s;
    const TextAnimation entrances[] = {TextAnimation::rise, TextAnimation::fade, TextAnimation::pop,
                                       TextAnimation::typewriter, TextAnimation::rise};
    for (int i = 0; i < 5; ++i) {
        TextOverlay t;
        t.start = 0;
        t.end = 20;
        t.text = "Overlay number " + std::to_string(i + 1);
        t.x = 0.2 + 0.15 * i;
        t.y = 0.1 + 0.12 * i;
        t.fontSize = 40 + 8 * i;
        t.entrance = entrances[i];
        s.texts.push_back(t);
    }
    Caption c;
    c.start = 9;
    c.end = 12;
    c.text = "captions follow the voice word by word";
    double w = 9;
    for (const char* word : {"captions", "follow", "the", "voice", "word", "by", "word"}) {
        c.words.push_back(CaptionWord {word, w, w + 0.3});
        w += 0.35;
    }
    s.captions = {c};
    s.privacy.hideFaces = true;
    for (int i = 0; i < 10; ++i) {
        PrivacyCover f;
        f.id = "face-" + std::to_string(i);
        f.start = 0;
        f.end = 20;
        const float x = 0.05f + 0.09f * float(i), y = 0.1f + 0.07f * float(i % 5);
        f.frames = {0.0f, x, y, 0.06f, 0.1f, 20.0f, x + 0.01f, y, 0.06f, 0.1f};
        s.privacy.faceCovers.push_back(f);
    }
    return s;
}

const PointerData& busyPointer()
{
    static const PointerData p = [] {
        RecordingMeta meta;
        meta.cursorHidden = true;
        for (int i = 0; i <= 200; ++i)
            meta.cursor.push_back(CursorSample {i * 0.1, 0.3 + 0.002 * i, 0.6});
        meta.keys = {KeyPress {9.8, "⌃⇧K"}};
        return PointerData(meta);
    }();
    return p;
}

void threads(const benchmark::State& state) { cv::setNumThreads(state.range(0) ? -1 : 1); }

double p95(const std::vector<double>& v)
{
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s[std::min(s.size() - 1, std::size_t(std::ceil(0.95 * double(s.size()))) - 1)];
}

void renderLoop(benchmark::State& state, FrameRenderer& r, const EditSettings& s, double time, double frame,
                const PointerData* pointer = nullptr)
{
    QImage out(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const Canvas into = Canvas::wrap(out);
    r.render(&screen().view, &camera().view, true, time, frame, pointer, s, into); // warm the caches
    for (auto _ : state)
        benchmark::DoNotOptimize(r.render(&screen().view, &camera().view, true, time, frame, pointer, s, into));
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
    state.counters["samples"] = zoomSamplesAt(kZoomInstant);
    renderLoop(state, r, s, kZoomInstant, 1 / 60.0);
}

void BM_MovingLens12(benchmark::State& state)
{
    threads(state);
    FrameRenderer r;
    const EditSettings s = zoomed(ZoomStyle::lens);
    state.counters["samples"] = lensSamplesAt(kLensInstant);
    renderLoop(state, r, s, kLensInstant, 1 / 60.0);
}

void BM_OverlaysAndFaceCovers(benchmark::State& state)
{
    threads(state);
    FrameRenderer r;
    renderLoop(state, r, busy(), 10, 1 / 60.0, &busyPointer());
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

// The pixel kernels alone, single-threaded, at the sizes an export draws.

// A converted screen picture: opaque BGRA with detail on every axis.
const QImage& screenPicture()
{
    static const QImage img = [] {
        QImage p(2560, 1600, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < p.height(); ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(p.scanLine(y));
            for (int x = 0; x < p.width(); ++x)
                row[x] = 0xff000000u | std::uint32_t((x * 7 + y) & 0xff) | (std::uint32_t((x ^ y) & 0xff) << 8)
                    | (std::uint32_t((y * 3) & 0xff) << 16);
        }
        return p;
    }();
    return img;
}

// A zoom in motion: arg samples, each a slightly larger scale of one crop.
void BM_ScaledAverage(benchmark::State& state)
{
    cv::setNumThreads(1);
    const int n = int(state.range(0));
    const Canvas src = Canvas::wrapConst(screenPicture());
    QImage out(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    const Canvas dst = Canvas::wrap(out);
    std::vector<AxisMap> maps;
    for (int i = 0; i < n; ++i) {
        const double s = 1.6 + 0.004 * i;
        maps.push_back(AxisMap {s, s, -700.0 - 1.7 * i, -450.0 - 1.1 * i});
    }
    const RoundedRectCoverage mask(QRectF(40.5, 30.25, 1840, 1020), 24);
    const RowCoverage rows = [&mask](int y, int a, int b, float* cov) { mask.row(y, a, b, cov); };
    for (auto _ : state) {
        drawScaledAverage(dst, src, QRect(0, 0, 2560, 1600), maps, mask.pixelBounds(), rows);
        benchmark::DoNotOptimize(out.constBits());
    }
    cv::setNumThreads(-1);
}

// A soft shadow (transparent around, translucent inside) at a fractional
// place, plain (arg 0) and stretched with a fade (arg 1).
void BM_CompositeShadow(benchmark::State& state)
{
    cv::setNumThreads(1);
    QImage shade = newBitmap(700, 500);
    fillRoundedRect(Canvas::wrap(shade), QRectF(60, 60, 580, 380), 40, Premul {0, 0, 0, 0.45f});
    cv::Mat m(shade.height(), shade.width(), CV_8UC4, shade.bits(), std::size_t(shade.bytesPerLine()));
    gaussianBlur(m, 18, cv::BORDER_CONSTANT);
    QImage out(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::darkCyan);
    const Canvas dst = Canvas::wrap(out);
    const AxisMap map = state.range(0) ? AxisMap {1.07, 1.05, 1150.3, 420.6} : AxisMap {1, 1, 1150.3, 420.6};
    const float opacity = state.range(0) ? 0.8f : 1.0f;
    for (auto _ : state) {
        compositeOver(dst, shade, map, opacity);
        benchmark::DoNotOptimize(out.constBits());
    }
    cv::setNumThreads(-1);
}

// A white rim around a camera bubble.
void BM_FillRoundedRect(benchmark::State& state)
{
    QImage out(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::darkCyan);
    const Canvas dst = Canvas::wrap(out);
    for (auto _ : state) {
        fillRoundedRect(dst, QRectF(1300.4, 80.7, 520.5, 520.5), 90, Premul {0.92f, 0.92f, 0.92f, 0.92f});
        benchmark::DoNotOptimize(out.constBits());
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
BENCHMARK(BM_OverlaysAndFaceCovers)->Apply(configure);
BENCHMARK(BM_ColdFirstFrame)->Apply(configure);
BENCHMARK(BM_ScaledAverage)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompositeShadow)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillRoundedRect)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The instants above must take the sample counts they are named after.
    std::printf("zoom samples at %.2f s: %d\n", kZoomInstant, zoomSamplesAt(kZoomInstant));
    std::printf("lens samples at %.2f s: %d\n", kLensInstant, lensSamplesAt(kLensInstant));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
