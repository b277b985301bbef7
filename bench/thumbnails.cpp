// The filmstrip's pictures: 24 thumbnails of a 48 s 2560 × 1600 60 fps take
// with a key frame every 2 s, read as the editor reads them (within 0.5 s of
// each time) and, for comparison, exactly at each time; how long the first 8
// and all 24 take; and, with the take open in the editor, the longest gap of
// a 1 ms timer on the GUI thread from opening until the thumbnails are done.
// Run by hand, pinned to two cores as a small machine would be:
//   taskset -c 0,1 build/bench/bench_thumbnails

#include "editor/model/editor_model.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace quorbel;

constexpr double kSeconds = 48;

const fs::path& takeFolder()
{
    static QTemporaryDir dir;
    static const fs::path folder = [] {
        const fs::path f = fs::path(dir.path().toStdString()) / "Take 1";
        fs::create_directories(f);
        const std::string cmd = "ffmpeg -y -v error -nostdin -f lavfi -i testsrc2=s=2560x1600:r=60:d=48 "
                                "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 120 -keyint_min 120 "
                                "-sc_threshold 0 '"
            + (f / "screen.mov").string() + "'";
        if (std::system(cmd.c_str()) != 0)
            std::abort();
        return f;
    }();
    return folder;
}

void read(benchmark::State& state, int64_t tolerance)
{
    const fs::path movie = takeFolder() / "screen.mov";
    const auto times = EditorModel::thumbnailTimes(kSeconds);
    const std::atomic<bool> wanted {true};
    double first8 = 0, all = 0;
    int made = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        made = 0;
        EditorModel::readThumbnails(movie, times, tolerance, wanted, [&](QImage) {
            if (++made == 8)
                first8 = clock.nsecsElapsed() / 1e6;
        });
        all = clock.nsecsElapsed() / 1e6;
    }
    state.counters["first8_ms"] = first8;
    state.counters["all24_ms"] = all;
    state.counters["pictures"] = made;
}

void BM_ThumbnailsTolerant(benchmark::State& state) { read(state, EditorModel::thumbnailTolerance); }
void BM_ThumbnailsExact(benchmark::State& state) { read(state, 0); }

// The take opened in the editor (media, preview, editing copy and all), a
// 1 ms timer on the GUI thread meanwhile.
void BM_EditorOpenGuiStall(benchmark::State& state)
{
    double stall = 0, done = 0;
    for (auto _ : state) {
        auto model = std::make_shared<EditorModel>(Recording {takeFolder()});
        model->player().setMuted(true);
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        double longest = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, (now - last) / 1e6);
            last = now;
        });
        probe.start();
        while (model->thumbnails().size() < EditorModel::thumbnailCount && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        done = clock.nsecsElapsed() / 1e6;
        stall = longest;
        probe.stop();
        model->teardown();
        model.reset();
        QCoreApplication::processEvents();
    }
    state.counters["longest_gui_gap_ms"] = stall;
    state.counters["thumbnails_done_ms"] = done;
}

} // namespace

BENCHMARK(BM_ThumbnailsTolerant)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbnailsExact)->Iterations(1)->Repetitions(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditorOpenGuiStall)->Iterations(1)->Repetitions(2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    takeFolder();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
