// Decode throughput of a large screen recording and the speed of making its
// editing proxy. The source (2560 × 1600, 60 fps H.264, 4 s) is made once with
// the ffmpeg command line in a temporary folder.

#include "media/proxy.h"
#include "platform/av/asset.h"
#include "platform/av/video_reader.h"
#include "support/movie_damage.h"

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

// Frame fetching as the composition does it (the picture at each output
// time of 5 s at 60 fps) on a 640x360 movie, and on the same movie with every
// sample duration zeroed, which no longer advances in time.
const fs::path& fetchMovie(bool zeroDurations)
{
    static const fs::path plain = [] {
        const fs::path p = takeFolder() / "fetch.mov";
        const std::string cmd = "ffmpeg -y -v error -nostdin -f lavfi -i testsrc2=s=640x360:r=60:d=5 "
                                "-c:v libx264 -preset veryfast -bf 0 -pix_fmt yuv420p '" + p.string() + "'";
        if (std::system(cmd.c_str()) != 0)
            std::abort();
        return p;
    }();
    static const fs::path zeroed = [] {
        const fs::path p = takeFolder() / "fetch-zero.mov";
        if (!quorbel::test::writeZeroDurationCopy(plain, p))
            std::abort();
        return p;
    }();
    return zeroDurations ? zeroed : plain;
}

void BM_FrameAtEveryFrame(benchmark::State& state)
{
    auto track = quorbel::av::Asset::open(fetchMovie(state.range(0) != 0))->tracks(quorbel::av::MediaKind::video)[0];
    for (auto _ : state) {
        quorbel::av::VideoTrackReader::Options o;
        o.output = {quorbel::av::PixelFormat::bgra, quorbel::av::ColorRange::full, 640, 360};
        quorbel::av::VideoTrackReader reader(track, o);
        for (int i = 0; i < 5 * 60; ++i)
            benchmark::DoNotOptimize(reader.frameAt(int64_t(i) * quorbel::av::kTimescale / 60));
    }
}
// Argument: 0 the movie as made, 1 its copy with zero sample durations.
BENCHMARK(BM_FrameAtEveryFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
