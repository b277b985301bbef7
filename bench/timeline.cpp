// Per-frame timeline lookups on a one-hour take, and the once-per-take
// preparations. Every benchmark reports "allocs_per_call": this program replaces
// the global operator new with one that counts calls, so a lookup that touches
// the heap shows a non-zero count.

#include "media/screen_crop.h"
#include "model/edit_settings.h"
#include "model/focus_path.h"
#include "model/frame_layout.h"
#include "model/layout_timeline.h"
#include "model/pointer_data.h"
#include "model/privacy.h"
#include "model/time_map.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> allocations {0};
} // namespace

void* operator new(std::size_t n)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return ::operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t al = static_cast<std::size_t>(a);
    if (void* p = std::aligned_alloc(al, (n + al - 1) / al * al))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) { return ::operator new(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

using namespace quorbel;

namespace {

constexpr double takeLength = 3600;

RecordingMeta hourOfPointer()
{
    RecordingMeta m;
    m.cursorHidden = true;
    m.cursor.reserve(216000);
    for (int i = 0; i < 216000; ++i) {
        const double t = i / 60.0;
        m.cursor.push_back({t, 0.5 + 0.4 * std::sin(t * 0.37) * std::cos(t * 0.05), 0.5 + 0.4 * std::sin(t * 0.23)});
    }
    for (int i = 0; i < 720; ++i)
        m.clicks.push_back({i * 5.0 + 1.3, 0.3, 0.6});
    const char* labels[] = {"⌘C", "⌘V", "⌘Z", "⇧⌘Z"};
    for (int i = 0; i < 600; ++i)
        m.keys.push_back({i * 6.0 + (i % 3) * 0.4, labels[i % 4]});
    return m;
}

struct Take {
    PointerDataPtr pointer = PointerData::make(hourOfPointer());
    EditSettings doc;
    TimeMap map;

    Take()
    {
        doc.aspect = OutputAspect::vertical;
        for (int i = 0; i < 120; ++i) { // a zoom every 30 s, half of them following
            ZoomSegment z;
            z.start = i * 30.0 + 4;
            z.end = z.start + 6 + (i % 4);
            z.scale = 1.5 + (i % 3) * 0.5;
            z.followCursor = i % 2 == 0;
            doc.zooms.push_back(withFocusPath(z, pointer, doc.zoomRamp));
        }
        for (int i = 0; i < 60; ++i) {
            LayoutSection s;
            s.start = i * 60.0 + 10;
            s.end = s.start + 20;
            s.kind = static_cast<SectionKind>(i % 3);
            doc.sections.push_back(s);
            CameraMoment m;
            m.start = i * 60.0 + 35;
            m.end = m.start + 8;
            doc.cameraMoments.push_back(m);
            CutRange c;
            c.start = i * 60.0 + 50;
            c.end = c.start + 2;
            doc.cuts.push_back(c);
        }
        map = TimeMap(keptSpans(doc, takeLength));
        doc.privacy.hideSensitive = true;
        doc.privacy.hideFaces = true;
        for (int i = 0; i < 100; ++i) {
            PrivacyCover c;
            c.id = "cover-" + std::to_string(i);
            c.key = "email:person" + std::to_string(i) + "@example.org";
            c.start = i * 30.0;
            c.end = c.start + 20;
            c.frames.assign(5 * 40, 0.25f);
            (i % 2 ? doc.privacy.faceCovers : doc.privacy.covers).push_back(c);
        }
        doc.privacy.ignored = {"email:person3@example.org"};
    }
};

const Take& take()
{
    static const Take t;
    return t;
}

// Walks the hour in uneven steps so lookups do not hit the same place.
struct Clock {
    double t = 0;
    double next()
    {
        t += 0.7331;
        if (t >= takeLength)
            t -= takeLength;
        return t;
    }
};

template <typename F>
void perFrame(benchmark::State& state, F&& f)
{
    const Take& k = take();
    Clock clock;
    const std::size_t before = allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(f(k, clock.next()));
    const double calls = static_cast<double>(state.iterations());
    state.counters["allocs_per_call"] = static_cast<double>(allocations.load() - before) / calls;
}

void BM_TimeMapSource(benchmark::State& s) { perFrame(s, [](const Take& k, double t) { return k.map.source(t); }); }
void BM_Section(benchmark::State& s) { perFrame(s, [](const Take& k, double t) { return section(k.doc, t); }); }
void BM_CameraSize(benchmark::State& s) { perFrame(s, [](const Take& k, double t) { return cameraSize(k.doc, t); }); }
void BM_CameraPushIn(benchmark::State& s) { perFrame(s, [](const Take& k, double t) { return cameraPushIn(k.doc, t); }); }
void BM_FrameLayoutBase(benchmark::State& s)
{
    perFrame(s, [](const Take& k, double t) {
        return FrameLayout::base(k.doc, CameraLayout::bottomRight, {1080, 1920}, {2560, 1600}, t);
    });
}
void BM_Focus(benchmark::State& s)
{
    perFrame(s, [](const Take& k, double t) { return focus(k.doc.zooms[static_cast<std::size_t>(t / 30) % 120], t); });
}
void BM_Interpolate(benchmark::State& s)
{
    perFrame(s, [](const Take& k, double t) { return PointerData::interpolate(k.pointer->smooth, t); });
}
void BM_KeyAt(benchmark::State& s) { perFrame(s, [](const Take& k, double t) { return k.pointer->key(t); }); }
void BM_ZoomState(benchmark::State& s)
{
    perFrame(s, [](const Take& k, double t) { return zoomState(t, k.doc.zooms, k.doc.zoomRamp); });
}
void BM_PanPosition(benchmark::State& s) { perFrame(s, [](const Take& k, double t) { return k.pointer->panPosition(t); }); }
void BM_ScreenCrop(benchmark::State& s)
{
    // The crop alone, from states and pan points worked out beforehand.
    struct Input {
        ZoomState zoom;
        std::optional<PointD> pan;
    };
    static const std::vector<Input> inputs = [] {
        const Take& k = take();
        std::vector<Input> out;
        Clock clock;
        for (int i = 0; i < 4096; ++i) {
            const double t = clock.next();
            out.push_back({zoomState(t, k.doc.zooms, k.doc.zoomRamp), k.pointer->panPosition(t)});
        }
        return out;
    }();
    std::size_t i = 0;
    perFrame(s, [&](const Take&, double) {
        const Input& in = inputs[i++ & 4095];
        return screenCrop({2560, 1600}, {0, 0, 1080, 1920}, in.zoom, in.pan);
    });
}
void BM_ActiveCovers100(benchmark::State& s)
{
    perFrame(s, [](const Take& k, double) {
        std::size_t n = 0;
        k.doc.privacy.forEachActiveCover([&](const PrivacyCover&) { ++n; });
        return n;
    });
}

void BM_WithFocusPath10Minutes(benchmark::State& state)
{
    const Take& k = take();
    ZoomSegment z;
    z.start = 600;
    z.end = 1200;
    z.followCursor = true;
    std::size_t samples = 0;
    for (auto _ : state) {
        const ZoomSegment out = withFocusPath(z, k.pointer, 0.7);
        samples = out.path ? out.path->size() : 0;
        benchmark::DoNotOptimize(out);
    }
    state.counters["path_samples"] = static_cast<double>(samples);
}

void BM_PointerDataHour(benchmark::State& state)
{
    const RecordingMeta meta = hourOfPointer();
    for (auto _ : state)
        benchmark::DoNotOptimize(PointerData::make(meta));
    state.counters["samples"] = static_cast<double>(meta.cursor.size());
}

// A damaged or machine-made edit document with 100,000 cuts: the kept spans
// and the time map over them, as opening the take works them out.
void BM_KeptSpans100000Cuts(benchmark::State& state)
{
    EditSettings doc;
    for (int i = 0; i < 100000; ++i) {
        CutRange c;
        // Shuffled starts, some overlapping their neighbours.
        const int k = (i * 7919) % 100000;
        c.start = k * 0.2 + 0.1;
        c.end = c.start + (k % 3 == 0 ? 0.25 : 0.1);
        doc.cuts.push_back(c);
    }
    std::size_t spans = 0;
    for (auto _ : state) {
        const TimeMap map(keptSpans(doc, 100000 * 0.2));
        spans = map.spans().size();
        benchmark::DoNotOptimize(map);
    }
    state.counters["spans"] = static_cast<double>(spans);
}

// Forty follow zooms over all of a day-long pointer record: the paths the
// video composition holds, and their memory.
void BM_FocusPaths40ZoomsDay(benchmark::State& state)
{
    RecordingMeta meta;
    for (int s = 0; s <= 24 * 3600; ++s)
        meta.cursor.push_back({double(s), 0.5 + 0.3 * std::sin(s / 500.0), 0.5 + 0.2 * std::cos(s / 300.0)});
    meta.cursorHidden = true;
    const PointerDataPtr pointer = PointerData::make(meta);
    std::vector<ZoomSegment> zooms;
    for (int i = 0; i < 40; ++i) {
        ZoomSegment z;
        z.start = 0;
        z.end = 24 * 3600;
        zooms.push_back(z);
    }
    std::size_t samples = 0;
    for (auto _ : state) {
        const auto paths = withFocusPaths(zooms, pointer.get(), 0.7);
        samples = 0;
        for (const ZoomSegment& z : paths)
            samples += z.path ? z.path->size() : 0;
        benchmark::DoNotOptimize(paths);
    }
    state.counters["path_samples"] = static_cast<double>(samples);
    state.counters["path_MB"] = static_cast<double>(samples * sizeof(CursorSample)) / 1e6;
}

} // namespace

BENCHMARK(BM_KeptSpans100000Cuts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FocusPaths40ZoomsDay)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TimeMapSource);
BENCHMARK(BM_Section);
BENCHMARK(BM_CameraSize);
BENCHMARK(BM_CameraPushIn);
BENCHMARK(BM_FrameLayoutBase);
BENCHMARK(BM_Focus);
BENCHMARK(BM_Interpolate);
BENCHMARK(BM_KeyAt);
BENCHMARK(BM_ZoomState);
BENCHMARK(BM_PanPosition);
BENCHMARK(BM_ScreenCrop);
BENCHMARK(BM_ActiveCovers100);
BENCHMARK(BM_WithFocusPath10Minutes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointerDataHour)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
