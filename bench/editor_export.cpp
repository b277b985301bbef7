// What the editor adds to an export: a 10 s take exported through the editor
// model (values captured, the writer on the thread pool, progress posted back,
// the end handled on the GUI thread) against the writer called directly on the
// same composition and document. Target: within 3 %.
//
// The take: the synthetic noisy 1920 × 1200 60 fps screen with a 220 Hz tone as
// its sound, made once into $QUORBEL_BENCH_TAKE (default: the build folder's
// "bench-editor-export-take") and reused; exported to 1920 × 1080 60 fps H.264
// at "balanced". The runs alternate (editor, writer, editor, writer) so a change
// in the machine's load falls on both. The finished file is shown to a stand-in
// file manager on the session bus: run under `dbus-run-session --`.

#include "editor/model/editor_model.h"
#include "editor/model/editor_services.h"
#include "export/mp4_export.h"
#include "media/source_media.h"
#include "model/edit_settings.h"
#include "model/time_map.h"
#include "pipeline/composition_builder.h"
#include "selfcheck/synthetic_clip.h"
#include "support/desktop_fakes.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

using namespace quorbel;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr double kTakeSeconds = 10;

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

const fs::path& benchTake()
{
    static const fs::path folder = [] {
        const QByteArray chosen = qgetenv("QUORBEL_BENCH_TAKE");
        fs::path dir = chosen.isEmpty() ? fs::current_path() / "bench-editor-export-take"
                                        : fs::path(chosen.toStdString());
        fs::create_directories(dir);
        if (!fs::exists(dir / "screen.mov")) {
            std::fprintf(stderr, "making the take in %s (once)\n", dir.c_str());
            Bench::writeClip(dir / "noise.mov", 1920, 1200, 60, kTakeSeconds);
            QProcess::execute("ffmpeg", {"-y", "-v", "error", "-nostdin", "-i",
                                         QString::fromStdString(dir / "noise.mov"), "-f", "lavfi", "-i",
                                         "sine=f=220:d=10", "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a",
                                         "aac", QString::fromStdString(dir / "screen.mov")});
            fs::remove(dir / "noise.mov");
        }
        EditSettings s;
        s.exportHeight = 1080;
        s.exportQuality = ExportQuality::balanced;
        writeEditSettings(dir, s);
        return dir;
    }();
    return folder;
}

fs::path destination(const char* name)
{
    return benchTake() / name;
}

void BM_ThroughTheEditor(benchmark::State& state)
{
    const Recording take {benchTake()};
    auto model = std::make_shared<EditorModel>(take);
    const auto until = SteadyClock::now() + std::chrono::minutes(5);
    while (!model->isLoaded() && !model->errorMessage() && SteadyClock::now() < until)
        spin(5);
    if (!model->isLoaded()) {
        state.SkipWithError("the take did not open");
        return;
    }
    model->player().setMuted(true);
    const fs::path out = destination("through-editor.mp4");
    editorServices().chooseSaveFile = [out](const desktop::SavePanel&) { return std::optional(out); };
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        model->exportTake();
        while (model->exportProgress())
            spin(1);
        state.SetIterationTime(std::chrono::duration<double>(SteadyClock::now() - start).count());
    }
    if (model->errorMessage())
        state.SkipWithError(model->errorMessage()->toStdString().c_str());
    model->teardown();
}

void BM_WriterAlone(benchmark::State& state)
{
    const Recording take {benchTake()};
    const EditSettings settings = readEditSettings(take.folder).settings;
    const SourceMedia media = SourceMedia::load(take, RecordingMeta {}, false, false);
    const BaseComposition base = CompositionBuilder::build(media, keptSpans(settings, media.duration));
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        CompositionBuilder::exportMP4(base, settings, destination("writer-alone.mp4"), std::nullopt, [](double) {});
        state.SetIterationTime(std::chrono::duration<double>(SteadyClock::now() - start).count());
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    test::FakeFileManager fileManager;
    if (!fileManager.registered())
        std::fprintf(stderr, "no session bus: run under dbus-run-session --\n");
    benchTake();
    for (int round = 1; round <= 2; ++round) {
        benchmark::RegisterBenchmark(("editor/" + std::to_string(round)).c_str(), BM_ThroughTheEditor)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("writer/" + std::to_string(round)).c_str(), BM_WriterAlone)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
