// The live preview measured on the real editor model and player, with the
// pictures it shows taken from its frame tap (steady-clock times).
//
// The take: the render benchmark's synthetic 2560 × 1600 60 fps screen (10.5 s)
// with a 1280 × 720 camera, a pointer circling with clicks and shortcuts, and
// its editing copy, made once into $QUORBEL_BENCH_TAKE (default: the build
// folder's "bench-preview-take") and reused. The document: the render
// benchmark's (two pointer-following zooms, a text, a caption) with its three
// blur boxes, repeated over the whole take, camera, pointer, clicks and keys.
//
// The preview is drawn at the size of the editor's player view: that of the
// window's default size (view:0), or one as large as the preview size or
// larger (view:1), as in a window filling a 1080p screen.
//
// Targets (2 pinned cores: taskset -c 0,1):
//   BM_Playback          ≥ 30 fps over 10 s, ≤ 0.5 % dropped with the
//                        document above; ≤ 1 % with its zooms in the lens
//                        style (lens:1), motion blur and the camera bubble on
//   BM_EditToVisible     a change while paused on screen ≤ 50 ms p95
//   BM_RandomSeek        exact seek on the editing copy ≤ 200 ms p95
//   BM_SoundOffset       |heard − shown| ≤ 33 ms (needs a sound server; run
//                        under ./test's services or a desktop session)
//   BM_PictureCost       no target: processor time per played picture,
//                        decoding alone and with drawing at either size

#include "editor/model/editor_model.h"
#include "media/proxy.h"
#include "media/source_media.h"
#include "pipeline/video_composition.h"
#include "pipeline/video_composition_reader.h"
#include "platform/av/composition_reader.h"
#include "selfcheck/frame_timing.h"
#include "selfcheck/render_bench.h"
#include "selfcheck/synthetic_clip.h"
#include "support/monitor_recorder.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>

using namespace quorbel;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr double kTakeSeconds = 10.5;

// The player view of the editor window at its default size (1380 × 880 at a
// pixel ratio of 1; a picture of 949 × 534 fits it), and one the preview size
// fills (a window filling a 1080p screen has a larger one).
constexpr QSize kDefaultView {1040, 534};
constexpr QSize kLargeView {1280, 720};

void spin(int ms)
{
    QEventLoop loop;
    // Precise: a coarse timer may end a ten-second wait half a second early.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()>& done, double seconds)
{
    const auto until = SteadyClock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (SteadyClock::now() > until)
            return false;
        spin(2);
    }
    return true;
}

double ms(SteadyClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1)];
}

RecordingMeta pointerRecord()
{
    RecordingMeta meta;
    meta.cursorHidden = true;
    for (int k = 0; k / 60.0 < kTakeSeconds; ++k) {
        const double t = k / 60.0;
        meta.cursor.push_back(CursorSample {t, 0.5 + 0.3 * std::cos(1.7 * t), 0.5 + 0.3 * std::sin(2.3 * t)});
    }
    for (double t = 0.4; t < kTakeSeconds; t += 0.8)
        meta.clicks.push_back(ClickEvent {t, 0.4, 0.6});
    for (double t = 0.4; t < kTakeSeconds; t += 1.3)
        meta.keys.push_back(KeyPress {t, "\u21E7\u2318S"});
    return meta;
}

const fs::path& benchTake()
{
    static const fs::path folder = [] {
        const QByteArray chosen = qgetenv("QUORBEL_BENCH_TAKE");
        fs::path dir = chosen.isEmpty() ? fs::current_path() / "bench-preview-take" : fs::path(chosen.toStdString());
        fs::create_directories(dir);
        if (!fs::exists(dir / "proxy.mov")) {
            std::fprintf(stderr, "making the take in %s (once)\n", dir.c_str());
            Bench::writeClip(dir / "screen.mov", 2560, 1600, 60, kTakeSeconds);
            Bench::writeClip(dir / "capture.mov", 1280, 720, 30, kTakeSeconds);
            pointerRecord().write(dir);
            Proxy::make(Recording {dir});
        }
        return dir;
    }();
    return folder;
}

// Everything of the render benchmark's documents, over the whole take.
EditSettings everyEffect()
{
    const EditSettings plain = Bench::plainDocument();
    const EditSettings blur = Bench::blurDocument(plain);
    EditSettings s = plain;
    s.blurs = blur.blurs;
    const auto later = [](auto item, double by) {
        item.id = QUuid::createUuid();
        item.start += by;
        item.end += by;
        return item;
    };
    for (double by : {5.0}) {
        for (const auto& z : plain.zooms)
            s.zooms.push_back(later(z, by));
        for (const auto& t : plain.texts)
            s.texts.push_back(later(t, by));
        for (const auto& c : plain.captions)
            s.captions.push_back(later(c, by));
        for (const auto& b : blur.blurs)
            s.blurs.push_back(later(b, by));
    }
    return s;
}

struct Shown {
    int64_t ticks;
    SteadyClock::time_point at;
    int luma;
};

// An editor open on a take, with every shown picture noted.
struct OpenEditor {
    std::unique_ptr<EditorModel> model;
    std::mutex lock;
    std::vector<Shown> shown;

    OpenEditor(const fs::path& folder, const std::optional<EditSettings>& settings, bool muted,
               QSize view = kDefaultView)
    {
        model = std::make_unique<EditorModel>(Recording {folder});
        model->setPreviewViewSize(view);
        model->player().setMuted(muted);
        model->player().setFrameTap([this](const av::ShownFrame& s) {
            const auto& f = *s.frame;
            const uint8_t* p = f.plane(0) + static_cast<ptrdiff_t>(f.height() / 2) * f.stride(0) + 4 * (f.width() / 2);
            std::lock_guard l(lock);
            shown.push_back(Shown {s.outputTicks, s.shownAt, (p[0] + p[1] + p[2]) / 3});
        });
        if (!waitUntil([&] { return model->isLoaded() || model->errorMessage(); }, 120) || !model->isLoaded())
            throw std::runtime_error("the take did not open");
        if (settings)
            model->setSettings(*settings);
        spin(300);
        model->seek(0);
        waitUntil([&] { return count() > 0; }, 30);
    }
    ~OpenEditor() { model->teardown(); }
    size_t count()
    {
        std::lock_guard l(lock);
        return shown.size();
    }
    std::vector<Shown> since(size_t from)
    {
        std::lock_guard l(lock);
        return {shown.begin() + static_cast<long>(std::min(from, shown.size())), shown.end()};
    }
};

// The same with its zooms drawn as the lens, over the moving picture with
// the default motion blur and the camera bubble.
EditSettings lensLook()
{
    return Bench::lensDocument(everyEffect());
}

void BM_Playback(benchmark::State& state)
{
    const bool lens = state.range(0) != 0;
    const QSize view = state.range(1) != 0 ? kLargeView : kDefaultView;
    for (auto _ : state) {
        OpenEditor editor(benchTake(), lens ? lensLook() : everyEffect(), true, view);
        const QSize picture = editor.model->previewPictureSize();
        state.counters["width"] = picture.width();
        state.counters["height"] = picture.height();
        state.counters["editing_copy"] = editor.model->player().currentItem()
                && editor.model->player().currentItem()->composition().tracks(av::MediaKind::video).front()
                           ->segments().front().source->path.filename() == "proxy.mov";
        spin(500); // pictures of the opening have all arrived
        const auto before = editor.model->player().statistics();
        const size_t from = editor.count();
        const double cpu0 = Bench::processCPUSeconds();
        const auto start = SteadyClock::now();
        editor.model->togglePlay();
        // Ten seconds of the clock from the first picture shown while playing:
        // a still of the opening that comes in late does not start them.
        const auto played = [](const Shown& f) { return f.ticks != 0; };
        waitUntil([&] { return std::ranges::any_of(editor.since(from), played); }, 30);
        spin(10'100);
        editor.model->togglePlay();
        const double cpu = Bench::processCPUSeconds() - cpu0;
        const auto after = editor.model->player().statistics();
        auto frames = editor.since(from);
        std::erase_if(frames, std::not_fn(played)); // the still it started from
        const auto first = frames.empty() ? start : frames.front().at;
        const size_t inWindow = static_cast<size_t>(std::count_if(frames.begin(), frames.end(), [&](const Shown& s) {
            return s.at - first < std::chrono::seconds(10);
        }));
        const double dropped = static_cast<double>(after.dropped - before.dropped);
        const double shownCount = static_cast<double>(after.shown - before.shown);
        state.counters["fps"] = static_cast<double>(inWindow) / 10.0;
        state.counters["dropped_pct"] = 100.0 * dropped / std::max(1.0, dropped + shownCount);
        state.counters["start_ms"] = ms(first - start);
        state.counters["cpu_ms_per_frame"] = 1000 * cpu / std::max(1.0, shownCount);
    }
}

// Where a played picture's processor time goes, without the player's clock:
// the source pictures of 5 s of the take decoded as playing decodes them
// (what:0), and each also drawn at the default view's picture size (what:1)
// or the preview size (what:2), with the default look (lens:0) or the lens
// look (lens:1). Processor time of the whole process per picture.
void BM_PictureCost(benchmark::State& state)
{
    const int what = int(state.range(1));
    const EditSettings look = state.range(0) != 0 ? lensLook() : everyEffect();
    const Recording take {benchTake()};
    const SourceMedia media = SourceMedia::load(take, RecordingMeta::read(take.folder).value_or(RecordingMeta {}),
                                                false, true);
    const BaseComposition base = CompositionBuilder::build(media, {Span {0, media.duration}});
    VideoComposition vc = CompositionBuilder::videoComposition(base, look, std::make_shared<FrameRenderer>(), true);
    const auto [w, h] = CompositionBuilder::fittedRenderSize(
        {vc.renderWidth, vc.renderHeight},
        what == 2 ? std::pair {kLargeView.width(), kLargeView.height()}
                  : std::pair {kDefaultView.width(), kDefaultView.height()});
    vc.renderWidth = w;
    vc.renderHeight = h;
    std::vector<int64_t> times;
    for (int64_t t = av::kTimescale; t < 6 * av::kTimescale; t += vc.frameDurationTicks())
        times.push_back(t);
    for (auto _ : state) {
        const double cpu0 = Bench::processCPUSeconds();
        const auto start = SteadyClock::now();
        int count = 0;
        if (what == 0) {
            // As the player's decoding threads read while playing.
            const av::VideoOutputFormat format {av::PixelFormat::yuv420p, av::ColorRange::video, 0, 0};
            av::CompositionFrameSource sources(*base.composition, {format, 2, 1, false});
            for (const int64_t t : times) {
                for (const auto* track : base.composition->tracks(av::MediaKind::video))
                    sources.frame(track->trackID(), t);
                ++count;
            }
        } else {
            VideoCompositionReader reader(*base.composition, vc, times);
            reader.start();
            while (reader.next())
                ++count;
        }
        state.counters["cpu_ms_per_frame"] = 1000 * (Bench::processCPUSeconds() - cpu0) / std::max(1, count);
        state.counters["fps"] = count / std::chrono::duration<double>(SteadyClock::now() - start).count();
        state.counters["width"] = what == 0 ? 0 : w;
    }
}

void BM_EditToVisible(benchmark::State& state)
{
    for (auto _ : state) {
        OpenEditor editor(benchTake(), everyEffect(), true);
        editor.model->seek(1.6);
        spin(1000);
        std::vector<double> delays, backgrounds, others;
        for (int i = 0; i < 40; ++i) {
            EditSettings s = editor.model->settings();
            switch (i % 3) { // a look, a text moved, a zoom changed
            case 0:
                s.background.kind = BackgroundKind::solid;
                s.background.solid = RGBA {0.1 * (i % 10), 0.3, 0.5, 1};
                break;
            case 1:
                s.texts.front().x = 0.2 + 0.01 * i;
                break;
            default:
                s.zooms.front().scale = 1.8 + 0.01 * i;
                break;
            }
            const size_t from = editor.count();
            const auto asked = SteadyClock::now();
            editor.model->setSettings(s);
            if (waitUntil([&] { return editor.count() > from; }, 10)) {
                delays.push_back(ms(editor.since(from).front().at - asked));
                (i % 3 == 0 ? backgrounds : others).push_back(delays.back());
            }
            spin(150);
        }
        state.counters["p50_ms"] = percentile(delays, 0.5);
        state.counters["p95_ms"] = percentile(delays, 0.95);
        state.counters["max_ms"] = percentile(delays, 1.0);
        // A new background makes the renderer draw its backdrop again.
        state.counters["p95_background_ms"] = percentile(backgrounds, 0.95);
        state.counters["p95_text_zoom_ms"] = percentile(others, 0.95);
    }
}

void BM_RandomSeek(benchmark::State& state)
{
    for (auto _ : state) {
        OpenEditor editor(benchTake(), everyEffect(), true);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> where(0, 10);
        std::vector<double> delays, backgrounds, others;
        for (int i = 0; i < 40; ++i) {
            const double t = where(random);
            const size_t from = editor.count();
            const auto asked = SteadyClock::now();
            editor.model->seek(t);
            const int64_t target = av::ticksOrZero(editor.model->outputTime());
            if (waitUntil([&] {
                    const auto s = editor.since(from);
                    return std::any_of(s.begin(), s.end(), [&](const Shown& f) { return f.ticks == target; });
                }, 10)) {
                const auto s = editor.since(from);
                delays.push_back(ms(std::find_if(s.begin(), s.end(), [&](const Shown& f) { return f.ticks == target; })->at
                                    - asked));
            }
        }
        state.counters["p50_ms"] = percentile(delays, 0.5);
        state.counters["p95_ms"] = percentile(delays, 0.95);
    }
}

void BM_SoundOffset(benchmark::State& state)
{
    test::MonitorRecorder recorder;
    if (!recorder.error().empty()) {
        state.SkipWithError(("no sound server: " + recorder.error()).c_str());
        return;
    }
    // A flash and a 3 kHz beep at every whole second, as the take's screen and its sound.
    const fs::path folder = fs::temp_directory_path() / ("quorbel-bench-av-" + std::to_string(::getpid())) / "Take 1";
    fs::create_directories(folder);
    QProcess::execute("ffmpeg", {"-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                 "color=c=black:s=640x360:r=30:d=8,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:"
                                 "enable='lt(mod(t\\,1)\\,0.02)'",
                                 "-f", "lavfi", "-i",
                                 "sine=f=3000:r=48000:d=8,volume=4,volume=volume=0:enable='gte(mod(t\\,1)\\,0.06)'",
                                 "-c:v", "libx264", "-g", "30", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                                 QString::fromStdString((folder / "screen.mov").string())});
    for (auto _ : state) {
        OpenEditor editor(folder, std::nullopt, false);
        editor.model->seek(0.5);
        spin(500);
        const size_t from = editor.count();
        editor.model->togglePlay();
        waitUntil([&] { return !editor.model->isPlaying(); }, 30);
        spin(300);
        std::vector<double> offsets;
        const auto beeps = recorder.onsets(3000);
        for (const Shown& f : editor.since(from)) {
            if (f.luma < 128)
                continue;
            const auto nearest = std::min_element(beeps.begin(), beeps.end(), [&](auto a, auto b) {
                return std::chrono::abs(a - f.at) < std::chrono::abs(b - f.at);
            });
            if (nearest != beeps.end())
                offsets.push_back(ms(*nearest - f.at));
        }
        double worst = 0, sum = 0;
        for (double o : offsets) {
            worst = std::max(worst, std::abs(o));
            sum += o;
        }
        state.counters["flashes"] = static_cast<double>(offsets.size());
        state.counters["mean_ms"] = offsets.empty() ? 0 : sum / static_cast<double>(offsets.size());
        state.counters["worst_abs_ms"] = worst;
        state.counters["corrections"] = static_cast<double>(editor.model->player().statistics().audioCorrections);
    }
    fs::remove_all(folder.parent_path());
}

} // namespace

BENCHMARK(BM_Playback)
    ->ArgNames({"lens", "view"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PictureCost)
    ->ArgNames({"lens", "what"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_EditToVisible)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RandomSeek)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoundOffset)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchTake();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
