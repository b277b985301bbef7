// Decode throughput of a large screen recording and the speed of making its
// editing proxy. The source (2560 × 1600, 60 fps H.264, 4 s) is made once with
// the ffmpeg command line in a temporary folder.

#include "media/proxy.h"
#include "platform/av/asset.h"
#include "platform/av/video_reader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
constexpr double kSeconds = 4;

const fs::path& takeFolder()
{
    static const fs::path folder = [] {
        fs::path dir = fs::temp_directory_path() / ("quorbel-bench-media-" + std::to_string(getpid()));
        fs::create_directories(dir);
        const std::string cmd = "ffmpeg -y -v error -nostdin -f lavfi -i testsrc2=s=2560x1600:r=60:d=4 "
                                "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 120 '"
            + (dir / "screen.mov").string() + "'";
        if (std::system(cmd.c_str()) != 0)
            std::abort();
        return dir;
    }();
    return folder;
}

void BM_DecodeToBgra(benchmark::State& state)
{
    auto track = quorbel::av::Asset::open(takeFolder() / "screen.mov")->tracks(quorbel::av::MediaKind::video)[0];
    int64_t frames = 0;
    for (auto _ : state) {
        quorbel::av::VideoTrackReader::Options o;
        o.output = {quorbel::av::PixelFormat::bgra, quorbel::av::ColorRange::full, 1920, 1200};
        o.decoderThreads = static_cast<int>(state.range(0));
        o.converterThreads = static_cast<int>(state.range(1));
        quorbel::av::VideoTrackReader reader(track, o);
        while (auto f = reader.next()) {
            benchmark::DoNotOptimize(f->plane(0));
            ++frames;
        }
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
// Arguments: decoder threads, converter threads (1: one thread; 0: every core).
BENCHMARK(BM_DecodeToBgra)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ProxyMaking(benchmark::State& state)
{
    const quorbel::Recording take{takeFolder()};
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        quorbel::Proxy::make(take);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["x_realtime"] = kSeconds * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_ProxyMaking)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    takeFolder();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(takeFolder(), ec);
    return 0;
}
