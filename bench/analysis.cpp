// The two whole-take readers on a 10-minute 1920 × 1080 60 fps recording of
// scrolling text: the screen-activity measure and the frame sampler with an
// analysis that does nothing (the cost of reading, converting and comparing).
// Peak memory is the process's, so run each alone (--benchmark_filter).
// The recording is made once with the ffmpeg command line (it takes minutes).

#include "media/frame_sampler.h"
#include "media/screen_activity.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quorbel;

const fs::path& takeFolder()
{
    static const fs::path folder = [] {
        const char* kept = std::getenv("QUORBEL_BENCH_TAKE");
        if (kept && fs::exists(fs::path(kept) / "screen.mov"))
            return fs::path(kept);
        fs::path dir = kept ? fs::path(kept) : fs::temp_directory_path() / ("quorbel-bench-analysis-" + std::to_string(getpid()));
        fs::create_directories(dir);
        {
            std::ofstream text(dir / "text.txt");
            for (int i = 0; i < 400; ++i)
                text << "Line " << i << ": the quick brown fox jumps over the lazy dog, again and again.\n";
        }
        const std::string cmd = "ffmpeg -y -v error -nostdin -f lavfi -i color=c=white:s=1920x1080:r=60:d=600 -vf "
                                "\"drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:textfile='"
            + (dir / "text.txt").string()
            + "':fontsize=30:fontcolor=black:x=80:y=h-mod(t*90\\,h*12)\" -c:v libx264 -preset veryfast "
              "-pix_fmt yuv420p -g 120 '"
            + (dir / "screen.mov").string() + "'";
        if (std::system(cmd.c_str()) != 0)
            std::abort();
        return dir;
    }();
    return folder;
}

double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ScreenActivityDetect(benchmark::State& state)
{
    const SourceMedia media = SourceMedia::load(Recording {takeFolder()}, RecordingMeta {}, false, false);
    size_t samples = 0;
    for (auto _ : state)
        samples = ScreenActivity::detect(media, 0.25)->changes.size();
    state.counters["samples"] = static_cast<double>(samples);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_ScreenActivityDetect)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_FrameSamplerRead(benchmark::State& state)
{
    size_t results = 0;
    for (auto _ : state)
        results = FrameSampler::read(takeFolder() / "screen.mov", 0.2, 2.0, 1, {},
                                     [](const av::VideoFrame&) { return 0; })
                      .results.size();
    state.counters["analysed"] = static_cast<double>(results);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_FrameSamplerRead)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    takeFolder();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!std::getenv("QUORBEL_BENCH_TAKE")) {
        std::error_code ec;
        fs::remove_all(takeFolder(), ec);
    }
    return 0;
}
