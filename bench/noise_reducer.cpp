// The voice clean-up of a 10-minute microphone track (AAC in a .mov), set
// beside the ffmpeg command line transcoding the same track to AAC 128 kbit/s
// mono (decode + encode: the floor any clean-up to M4A pays), and the voice
// unit alone on one core. The two whole runs alternate, so the machine's load
// falls on both alike.
//
//   build/bench/bench_noise_reducer [--benchmark_repetitions=3]

#include "editor/model/noise_reducer.h"
#include "platform/audio/voice_unit.h"
#include "platform/av/asset.h"

#include "scratch_main.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

using namespace quorbel;
namespace fs = std::filesystem;

namespace {

constexpr int kSeconds = 600;

const fs::path& folder()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("quorbel-bench-denoise-" + std::to_string(::getpid()));
        fs::create_directories(d);
        // Speech-like bursts of tone under pink-ish noise, ten minutes.
        const std::string cmd = "ffmpeg -v error -y -f lavfi -i \"anoisesrc=c=pink:r=48000:a=0.05:d="
            + std::to_string(kSeconds) + "\" -f lavfi -i \"sine=f=220:r=48000:d=" + std::to_string(kSeconds)
            + ",volume='0.3*gt(sin(t),0)':eval=frame\" -filter_complex amix=inputs=2:normalize=0 -ac 1 -c:a aac "
              "-b:a 128k \"" + (d / "capture.mov").string() + "\"";
        if (std::system(cmd.c_str()) != 0)
            std::abort();
        return d;
    }();
    return dir;
}

void BM_CleanToM4A(benchmark::State& state)
{
    const auto asset = av::Asset::open(folder() / "capture.mov");
    const auto track = asset->tracks(av::MediaKind::audio).front();
    for (auto _ : state)
        NoiseReducer::clean(asset, track, folder() / "mic-clean.m4a", 1.0);
    state.counters["x_realtime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

void BM_FFmpegTranscode(benchmark::State& state)
{
    const std::string cmd = "ffmpeg -v error -y -i \"" + (folder() / "capture.mov").string()
        + "\" -vn -ac 1 -ar 48000 -c:a aac -b:a 128k \"" + (folder() / "transcoded.m4a").string() + "\"";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("ffmpeg failed");
    state.counters["x_realtime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

// The unit alone, on the calling thread: 60 s of noise through it per iteration.
void BM_VoiceUnitAlone(benchmark::State& state)
{
    std::vector<float> input(60 * 48000);
    std::mt19937 gen(7);
    std::normal_distribution<float> noise(0, 0.05f);
    for (auto& v : input)
        v = noise(gen);
    std::vector<float> out(4096);
    for (auto _ : state) {
        audio::VoiceUnit unit;
        for (size_t at = 0; at < input.size(); at += 4096) {
            const int n = int(std::min<size_t>(4096, input.size() - at));
            unit.process(input.data() + at, out.data(), n);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(60.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// Interleaved: clean, ffmpeg, clean, ffmpeg…
BENCHMARK(BM_CleanToM4A)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1)->UseRealTime();
BENCHMARK(BM_FFmpegTranscode)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1)->UseRealTime();
BENCHMARK(BM_CleanToM4A)->Name("BM_CleanToM4A/again")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FFmpegTranscode)->Name("BM_FFmpegTranscode/again")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_VoiceUnitAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return quorbel::bench::runThenRemove(argc, argv, folder);
}
