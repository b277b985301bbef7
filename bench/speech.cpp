// Speech recognition of two minutes of read speech (the LibriVox clips of
// pocketsphinx-testdata laid out with pauses, in a movie with AAC sound, as
// the transcriber's tests use them): the model's load time, and recognize()
// with and without a script, as a fraction of real time. Peak memory is the
// process's at the end of each benchmark; run one filter at a time
// (--benchmark_filter=…) to see each alone.

#include "media/transcriber.h"
#include "platform/speech/speech_recognizer.h"
#include "support/speech_samples.h"

#include "scratch_main.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using namespace quorbel;
using namespace quorbel::testing;

constexpr double kSeconds = 120;

const fs::path& folder()
{
    static const fs::path dir = fs::temp_directory_path() / ("quorbel-bench-speech-" + std::to_string(getpid()));
    return dir;
}

const fs::path& movie()
{
    static const fs::path file = [] {
        const fs::path& dir = folder();
        fs::create_directories(dir);
        writeWav(dir / "layout.wav", layoutSamples(kSeconds, longLayout()));
        const std::string cmd = "ffmpeg -y -v error -nostdin -f lavfi -i color=c=gray:s=64x36:r=5:d=120 -i '"
            + (dir / "layout.wav").string() + "' -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -ar 48000 -t 120 '"
            + (dir / "layout.mov").string() + "'";
        if (std::system(cmd.c_str()) != 0)
            std::abort();
        return dir / "layout.mov";
    }();
    return file;
}

double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

void BM_LoadModel(benchmark::State& state)
{
    const bool withScript = state.range(0) != 0;
    for (auto _ : state) {
        speech::Recognizer recognizer(withScript ? std::optional(clipsScript()) : std::nullopt);
        benchmark::DoNotOptimize(recognizer.usesScript());
    }
    state.counters["peak_MB"] = peakMegabytes();
}

void BM_Recognize120s(benchmark::State& state)
{
    const bool withScript = state.range(0) != 0;
    const auto file = movie();
    size_t words = 0;
    for (auto _ : state)
        words = Transcriber::recognize(file, 0, withScript ? std::optional(clipsScript()) : std::nullopt).size();
    state.counters["words"] = double(words);
    state.counters["x_real_time"] = benchmark::Counter(double(state.iterations()) * kSeconds,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_MB"] = peakMegabytes();
}

} // namespace

BENCHMARK(BM_LoadModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Recognize120s)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    return quorbel::bench::runThenRemove(argc, argv, folder);
}
