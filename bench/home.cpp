// The home screen's two costs: listing the takes (Recording::all(), which dates
// every take from its record) and one card's thumbnail (the movie's length and
// its frame at 0.5 s). Run by hand: build/bench/bench_home.
//
// The listing runs over 200 takes whose records are those of one-hour takes
// (216,000 pointer samples each). Thumbnails are read from a 1080p60 H.264
// recording with a key frame every second (ffmpeg command line), and from the
// harness's 2560 × 1600 noise clip.

#include "app/thumbnail_loader.h"
#include "one_hour_take.h"
#include "model/recording.h"
#include "selfcheck/synthetic_clip.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace quorbel;

constexpr int kTakes = 200;

// A private home whose videos folder holds the 200 takes.
struct TakesHome {
    QTemporaryDir dir;
    TakesHome()
    {
        setenv("HOME", dir.path().toLocal8Bit().constData(), 1);
        const std::string config = dir.path().toStdString() + "/.config";
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        RecordingMeta m = oneHourTake();
        const fs::path root = Recording::root();
        for (int i = 1; i <= kTakes; ++i) {
            m.created = 790000000.0 + 3600.0 * ((i * 7919) % kTakes); // listed out of date order
            const fs::path folder = root / ("Take " + std::to_string(i));
            fs::create_directories(folder);
            std::ofstream(folder / "screen.mov") << "stands in for the movie";
            m.write(folder);
        }
    }
};

void BM_ListTakes(benchmark::State& state)
{
    static TakesHome home;
    std::size_t listed = 0;
    for (auto _ : state) {
        const auto takes = Recording::all();
        listed = takes.size();
        benchmark::DoNotOptimize(takes.data());
    }
    state.counters["takes"] = double(listed);
}
BENCHMARK(BM_ListTakes)->Unit(benchmark::kMillisecond)->UseRealTime();

const fs::path& movieFolder()
{
    static QTemporaryDir dir;
    static const fs::path folder = dir.path().toStdString();
    return folder;
}

const fs::path& hdMovie()
{
    static const fs::path path = [] {
        const fs::path p = movieFolder() / "hd.mov";
        const std::string cmd = "ffmpeg -y -v error -nostdin -f lavfi -i testsrc2=s=1920x1080:r=60:d=4 "
                                "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 60 -keyint_min 60 "
                                "-sc_threshold 0 '"
            + p.string() + "'";
        if (std::system(cmd.c_str()) != 0)
            std::abort();
        return p;
    }();
    return path;
}

const fs::path& noiseMovie()
{
    static const fs::path path = [] {
        const fs::path p = movieFolder() / "noise.mov";
        Bench::writeClip(p, 2560, 1600, 60, 2);
        return p;
    }();
    return path;
}

void thumbnailOf(benchmark::State& state, const fs::path& movie)
{
    for (auto _ : state) {
        const Thumbnail t = readThumbnail(movie);
        if (t.image.isNull() || !t.seconds)
            state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(t.image.constBits());
    }
}

void BM_Thumbnail1080p60(benchmark::State& state) { thumbnailOf(state, hdMovie()); }
BENCHMARK(BM_Thumbnail1080p60)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly();

void BM_ThumbnailNoise2560(benchmark::State& state) { thumbnailOf(state, noiseMovie()); }
BENCHMARK(BM_ThumbnailNoise2560)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
