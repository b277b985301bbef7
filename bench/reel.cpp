// The reel overlay: a platform's first picture at the reel check's size with
// no symbol drawn before (30 symbols and 25 texts at 780 × 1386), one preview
// frame over a playing take (the overlay's painted picture blitted), the same
// after a resize (painted again), and the reel check's overlay step (four
// pictures over a 1080 × 1920 frame, written as PNGs).
// Run headless: QT_QPA_PLATFORM=offscreen build/bench/bench_reel

#include "editor/window/reel_overlay.h"
#include "selfcheck/reel_check.h"

#include <QApplication>
#include <QPainter>
#include <QPixmapCache>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quorbel;

void BM_FirstPicture(benchmark::State& state)
{
    const auto platform = static_cast<ReelPlatform>(state.range(0));
    QImage image(780, 1386, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        state.PauseTiming();
        QPixmapCache::clear();
        image.fill(Qt::transparent);
        state.ResumeTiming();
        QPainter p(&image);
        ReelOverlay::paint(p, QRectF(0, 0, 390, 693), platform);
    }
}
BENCHMARK(BM_FirstPicture)->DenseRange(1, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The preview repaints under the overlay at every frame; the overlay at
// 360 × 640 then draws into the window's picture.
void BM_PreviewFrame(benchmark::State& state)
{
    ReelOverlay overlay(ReelPlatform::tiktok);
    overlay.resize(360, 640);
    QImage target(360, 640, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::darkBlue);
    overlay.render(&target); // painted once
    for (auto _ : state)
        overlay.render(&target, {}, {}, QWidget::DrawChildren);
}
BENCHMARK(BM_PreviewFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PreviewFrameAfterResize(benchmark::State& state)
{
    ReelOverlay overlay(ReelPlatform::tiktok);
    QImage target(361, 641, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        overlay.resize(360 + step % 2, 640 + step % 2);
        ++step;
        overlay.render(&target, {}, {}, QWidget::DrawChildren);
    }
}
BENCHMARK(BM_PreviewFrameAfterResize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReelCheckOverlayStep(benchmark::State& state)
{
    const fs::path out = fs::temp_directory_path() / ("quorbel-bench-reel-" + std::to_string(getpid()));
    fs::create_directories(out);
    QImage frame(1080, 1920, QImage::Format_RGB32);
    QPainter(&frame).fillRect(frame.rect(), QLinearGradient(0, 0, 1080, 1920));
    // The step's lines go to standard output; the report keeps its own.
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    for (auto _ : state) {
        fflush(stdout);
        dup2(null, STDOUT_FILENO);
        Bench::writeReelOverlays(frame, out);
        fflush(stdout);
        dup2(saved, STDOUT_FILENO);
    }
    close(null);
    close(saved);
    fs::remove_all(out);
}
BENCHMARK(BM_ReelCheckOverlayStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
