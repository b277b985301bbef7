// Export of a 10 s take (2560 × 1600 60 fps screen, 1280 × 720 camera with its
// microphone, two zooms, a text and a caption) to 1920 × 1080 60 fps H.264 at
// "balanced". The media is made once with the ffmpeg command line in
// $QUORBEL_BENCH_DIR (default: a folder under the temporary directory) and
// kept, so the same files can be transcoded by the ffmpeg command line for
// comparison (scripts/bench_export.sh does both under /usr/bin/time -v).
// $QUORBEL_BENCH_SECONDS sets the take's length (default 10).

#include "export/mp4_export.h"
#include "media/source_media.h"
#include "platform/av/asset.h"
#include "platform/av/cpu_count.h"
#include "pipeline/composition_builder.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace quorbel;

int seconds()
{
    const char* v = std::getenv("QUORBEL_BENCH_SECONDS");
    const int s = v ? std::atoi(v) : 10;
    return s > 0 && s <= 600 ? s : 10;
}

fs::path folder()
{
    const char* v = std::getenv("QUORBEL_BENCH_DIR");
    fs::path dir = v && *v ? fs::path(v) : fs::temp_directory_path() / "quorbel-bench-export";
    fs::create_directories(dir);
    return dir;
}

void make(const fs::path& file, const std::string& args)
{
    if (fs::exists(file))
        return;
    const fs::path temp = file.parent_path() / ("making-" + file.filename().string());
    const std::string cmd = "ffmpeg -y -v error -nostdin " + args + " '" + temp.string() + "'";
    if (std::system(cmd.c_str()) != 0)
        std::abort();
    fs::rename(temp, file);
}

SourceMedia media(const fs::path& dir, int secs)
{
    const std::string d = std::to_string(secs);
    const fs::path screen = dir / ("screen-" + d + ".mov"), camera = dir / ("camera-" + d + ".mov");
    make(screen, "-f lavfi -i testsrc2=s=2560x1600:r=60:d=" + d
                     + " -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -g 120");
    make(camera, "-f lavfi -i testsrc=s=1280x720:r=30:d=" + d + " -f lavfi -i sine=f=330:d=" + d
                     + " -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -ac 1 -ar 48000");
    SourceMedia m;
    auto s = av::Asset::open(screen);
    auto c = av::Asset::open(camera);
    m.assets = {s, c};
    const auto sv = s->tracks(av::MediaKind::video).at(0);
    m.screenVideo = TrackInfo{sv, sv->range, 0};
    const auto cv = c->tracks(av::MediaKind::video).at(0);
    m.cameraVideo = TrackInfo{cv, cv->range, 0};
    const auto ca = c->tracks(av::MediaKind::audio).at(0);
    m.micAudio = {TrackInfo{ca, ca->range, 0}};
    m.duration = secs;
    m.screenSize = {2560, 1600};
    return m;
}

EditSettings settings(int secs)
{
    EditSettings s;
    s.exportHeight = 1080;
    s.exportQuality = ExportQuality::balanced;
    ZoomSegment z1, z2;
    z1.start = 0.2 * secs;
    z1.end = 0.4 * secs;
    z1.followCursor = false;
    z2.start = 0.6 * secs;
    z2.end = 0.8 * secs;
    z2.scale = 1.6;
    z2.followCursor = false;
    s.zooms = {z1, z2};
    TextOverlay t;
    t.start = 0.1 * secs;
    t.end = 0.5 * secs;
    t.text = "Quarterly numbers";
    s.texts = {t};
    Caption c;
    c.start = 0;
    c.end = secs;
    c.text = "Here is how the new report works";
    s.captions = {c};
    return s;
}

void BM_ExportMP4(benchmark::State& state)
{
    const int secs = seconds();
    const fs::path dir = folder();
    const SourceMedia m = media(dir, secs);
    const EditSettings s = settings(secs);
    const BaseComposition base = CompositionBuilder::build(m, keptSpans(s, m.duration));
    for (auto _ : state)
        CompositionBuilder::exportMP4(base, s, dir / "export.mp4", std::nullopt, {});
    state.counters["fps"] = benchmark::Counter(double(secs * 60) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExportMP4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The encoder settings an export of the take uses here, as ffmpeg
    // command-line options for the transcode it is compared with, so that both
    // sides do the same encoder work under the same rate control.
    if (argc == 2 && std::string(argv[1]) == "--encoder") {
        const auto vs = quorbel::CompositionBuilder::exportVideoSettings(settings(seconds()), 1920, 1080,
                                                                         quorbel::av::availableCpuCount());
        std::string args = "-preset " + vs.preset;
        if (!vs.encoderParams.empty())
            args += " -x264-params " + vs.encoderParams;
        args += " -b:v " + std::to_string(vs.averageBitRate);
        if (vs.maxBitRate > 0)
            args += " -maxrate " + std::to_string(vs.maxBitRate) + " -bufsize " + std::to_string(vs.rateBufferBits);
        std::printf("%s\n", args.c_str());
        return 0;
    }
    // Text and captions are drawn with Qt's fonts, which need the application object.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
