// The automatic planners on a one-hour take: they run on the GUI thread at
// every relevant edit, so each must stay a few milliseconds. One core.

#include "editor/model/editor_model.h"
#include "media/auto_layout.h"
#include "media/auto_zoom.h"
#include "one_hour_take.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quorbel;

const RecordingMeta& take()
{
    static const RecordingMeta meta = oneHourTake();
    return meta;
}

// 9,000 one-word speech spans, 0.3 s each, every 0.4 s.
const Transcript& words()
{
    static const Transcript transcript = [] {
        Transcript t;
        for (int i = 0; i < 9000; ++i)
            t.words.push_back({i, "word", i * 0.4, i * 0.4 + 0.3});
        return t;
    }();
    return transcript;
}

std::vector<ZoomSegment> zooms()
{
    return AutoZoom::plan(take().clicks, take().cursor, take().typing, 3600);
}

void BM_AutoLayoutPlan(benchmark::State& state)
{
    AutoLayout::Input in;
    in.start = 0;
    in.end = 3600;
    for (const TranscriptWord& w : words().words)
        in.speech.push_back({w.start, w.end});
    in.clicks = take().clicks;
    for (const KeyPress& k : take().keys)
        in.keys.push_back(k.t);
    in.typing = take().typing;
    in.cursor = take().cursor;
    in.zooms = zooms();
    in.activity = ScreenActivity {0.25, std::vector<double>(14400, 0.005)};
    for (auto _ : state)
        benchmark::DoNotOptimize(AutoLayout::plan(in));
}
BENCHMARK(BM_AutoLayoutPlan)->Unit(benchmark::kMillisecond);

void BM_SpotlightMoments(benchmark::State& state)
{
    const auto z = zooms();
    for (auto _ : state)
        benchmark::DoNotOptimize(EditorModel::spotlightMoments(take(), words(), z, 3600));
}
BENCHMARK(BM_SpotlightMoments)->Unit(benchmark::kMillisecond);

void BM_AutoZoomPlan(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(AutoZoom::plan(take().clicks, take().cursor, take().typing, 3600));
}
BENCHMARK(BM_AutoZoomPlan)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
