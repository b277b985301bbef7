// Reading and writing the take record of a one-hour take: 60 pointer samples a
// second (216,000), 2,000 clicks, a few hundred shortcuts and typing times.
#include "one_hour_take.h"

#include <benchmark/benchmark.h>

using namespace quorbel;

namespace {

void BM_EncodeMeta(benchmark::State& state)
{
    const RecordingMeta m = oneHourTake();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = encode(m);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_EncodeMeta)->Unit(benchmark::kMillisecond);

void BM_DecodeMeta(benchmark::State& state)
{
    const std::string text = encode(oneHourTake());
    for (auto _ : state) {
        auto m = decodeRecordingMeta(text);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_DecodeMeta)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
