// The panels that list a whole take: the script with a one-hour transcript
// (9,000 words) and the captions with 1,500 captions. Opening each (built,
// laid out and painted), the word under the playhead moving on, a cut that
// marks words again, and a keystroke in a caption.
// Run headless: QT_QPA_PLATFORM=offscreen build/bench/bench_panels

#include "editor/model/editor_model.h"
#include "editor/panels/captions_panel.h"
#include "editor/panels/script_panel.h"

#include <QApplication>
#include <QEventLoop>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quorbel;

constexpr int kWords = 9000;
constexpr int kCaptions = 1500;

fs::path scratch() { return fs::temp_directory_path() / ("quorbel-bench-panels-" + std::to_string(getpid())); }

double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A one-hour take (a still screen) with 9,000 words and 1,500 captions.
const fs::path& take()
{
    static const fs::path folder = [] {
        const fs::path f = scratch() / "Take 1";
        fs::create_directories(f);
        if (std::system(("ffmpeg -y -v error -nostdin -f lavfi -i color=c=gray:s=320x180:r=1:d=3600 -c:v libx264 "
                         "-preset ultrafast -pix_fmt yuv420p '" + (f / "screen.mov").string() + "'").c_str()) != 0)
            std::abort();
        RecordingMeta {}.write(f);
        Transcript t;
        const char* words[] = {"so", "here", "is", "the", "new", "dashboard", "and", "its", "numbers."};
        for (int i = 0; i < kWords; ++i)
            t.words.push_back({i, words[i % 9], i * 0.4, i * 0.4 + 0.3});
        t.write(f);
        EditSettings s;
        for (int i = 0; i < kCaptions; ++i) {
            Caption c;
            c.start = i * 2.4;
            c.end = c.start + 2;
            c.text = "Caption number " + std::to_string(i) + " with a few words in it";
            s.captions.push_back(c);
        }
        writeEditSettings(f, s);
        return f;
    }();
    return folder;
}

std::unique_ptr<EditorModel>& holder()
{
    static std::unique_ptr<EditorModel> model;
    return model;
}

EditorModel& model()
{
    if (!holder()) {
        holder() = std::make_unique<EditorModel>(Recording {take()});
        if (!QTest::qWaitFor([] { return holder()->isLoaded(); }, 120000))
            std::abort();
    }
    return *holder();
}

template <typename P>
std::unique_ptr<QWidget> shown(int width, int height)
{
    auto p = std::make_unique<P>(model());
    p->resize(width, height);
    p->show();
    p->grab();
    return p;
}

void BM_OpenScript(benchmark::State& state)
{
    EditorModel& m = model();
    for (auto _ : state)
        shown<ScriptPanel>(310, 700);
    state.counters["words"] = double(m.transcript()->words.size());
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_OpenScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ScriptWordChange(benchmark::State& state)
{
    EditorModel& m = model();
    auto panel = shown<ScriptPanel>(310, 700);
    std::int64_t id = 100;
    for (auto _ : state) {
        m.wordTracker().setCurrentWord(id++ % kWords);
        // The repaint it asked for.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ScriptWordChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the cut's assignment until the words show it: the model's rebuilt
// composition (which the kept parts come from) counts in.
void BM_ScriptCutMarksWordsAgain(benchmark::State& state)
{
    EditorModel& m = model();
    auto panel = shown<ScriptPanel>(310, 700);
    auto* words = static_cast<ScriptPanel*>(panel.get())->words();
    int i = 10;
    for (auto _ : state) {
        const int word = i % 40; // on screen
        i += 7;
        const double at = words->word(word).start - 0.02;
        // Woken by the notice the words answer (they were connected first).
        QEventLoop loop;
        const auto done = QObject::connect(&m, &EditorModel::outputDurationChanged, &loop, [&] {
            if (words->isCut(word))
                loop.quit();
        });
        m.document().set(field<&EditSettings::cuts>, {CutRange {QUuid::createUuid(), at, at + 0.35}});
        if (!words->isCut(word))
            loop.exec();
        QObject::disconnect(done);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ScriptCutMarksWordsAgain)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCaptions(benchmark::State& state)
{
    EditorModel& m = model();
    for (auto _ : state)
        shown<CaptionsPanel>(242, 900);
    state.counters["captions"] = double(m.settings().captions.size());
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_OpenCaptions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CaptionKeystroke(benchmark::State& state)
{
    auto panel = shown<CaptionsPanel>(242, 900);
    auto* captions = static_cast<CaptionsPanel*>(panel.get());
    captions->edit(captions->rows()[700]);
    // The keystroke: the assignment with the model's answers and the panel
    // showing it. What follows later (the preview's frame, painting) is not
    // counted.
    for (auto _ : state) {
        QTest::keyClick(captions->wordsField(), Qt::Key_A);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CaptionKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (holder()) {
        holder()->teardown();
        holder().reset();
    }
    std::error_code ec;
    fs::remove_all(scratch(), ec);
    return 0;
}
