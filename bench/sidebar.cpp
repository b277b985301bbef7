// The editor sidebar on a heavy take: opening each section (its panel built
// and shown; Text with 2,000 font families), and the sidebar's own work for
// one assignment of a slider drag with 300 text covers, 300 zooms and 300
// titles in the document. The sidebar's work is what its connections to the
// document's change notice do: the notice is sent by hand with the members
// the drag's assignment changed, so nothing of the editor model is counted.
// A whole assignment (the model's answers included) is measured beside it.
// Run headless: QT_QPA_PLATFORM=offscreen build/bench/bench_sidebar

#include "editor/model/editor_model.h"
#include "editor/panels/editor_sidebar.h"
#include "editor/panels/font_library.h"
#include "editor/panels/install_editor_panels.h"
#include "media/scan_fixtures.h"
#include "model/json_support.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QSignalBlocker>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quorbel;

constexpr int kItems = 300;
constexpr int kFamilies = 2000;

fs::path scratch() { return fs::temp_directory_path() / ("quorbel-bench-sidebar-" + std::to_string(getpid())); }

void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        std::abort();
}

// Eight letters that differ from any other index's in most places, so no
// two addresses are near enough to count as one item.
std::string name(int i)
{
    std::string s;
    unsigned x = unsigned(i) * 2654435761u + 12345u;
    for (int k = 0; k < 8; ++k) {
        x = x * 1103515245u + 12345u;
        s += char('a' + (x >> 16) % 26);
    }
    return s;
}

// A 6 s take with a camera and a voice, 300 addresses on its screen (a
// stored scan), 300 zooms and 300 titles, hiding on.
const fs::path& take()
{
    static const fs::path folder = [] {
        const fs::path f = scratch() / "Take 1";
        fs::create_directories(f);
        run("ffmpeg -y -v error -nostdin -f lavfi -i color=c=gray:s=640x360:r=30:d=6 -c:v libx264 -preset ultrafast "
            "-pix_fmt yuv420p '" + (f / "screen.mov").string() + "'");
        run("ffmpeg -y -v error -nostdin -f lavfi -i testsrc2=s=320x240:r=30:d=6 -f lavfi -i sine=d=6 -c:v libx264 "
            "-preset ultrafast -pix_fmt yuv420p -c:a aac -shortest '" + (f / "capture.mov").string() + "'");
        RecordingMeta meta;
        meta.cursorHidden = true;
        meta.clicks = {{1, 0.5, 0.5}};
        meta.keys = {{2, "⌘S"}};
        meta.write(f);
        TextScan scan;
        scan.duration = 6;
        for (int i = 0; i < kItems; ++i)
            scan.samples.push_back({i * 0.02, i > 0 ? (i - 1) * 0.02 : 0, {test::evenLine("mail " + name(i) + "@example.com")}});
        writeFileAtomically(f / TextScan::fileName, json::dump(encodeJson(scan)));
        EditSettings s;
        s.privacy.hideSensitive = true;
        for (int i = 0; i < kItems; ++i) {
            ZoomSegment z;
            z.start = i * 0.02;
            z.end = z.start + 1;
            s.zooms.push_back(z);
            TextOverlay t;
            t.start = i * 0.02;
            t.end = t.start + 1;
            t.text = "Title " + std::to_string(i);
            s.texts.push_back(t);
        }
        writeEditSettings(f, s);
        return f;
    }();
    return folder;
}

// 2,000 font families, added to the application before the font list is
// first read: copies of one face, each renamed.
void addFamilies()
{
    QFile face(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (!face.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray original = face.readAll();
    const QByteArray ascii("DejaVu Sans");
    QByteArray wide;
    for (char c : ascii)
        wide.append('\0').append(c);
    for (int i = 0; i < kFamilies; ++i) {
        const QByteArray name = QByteArray("Fam") + QByteArray::number(i).rightJustified(8, '0');
        QByteArray nameWide;
        for (char c : name)
            nameWide.append('\0').append(c);
        QByteArray data = original;
        data.replace(ascii, name).replace(wide, nameWide);
        QFontDatabase::addApplicationFontFromData(data);
    }
}

struct Open {
    std::shared_ptr<EditorModel> model;
    std::unique_ptr<EditorSidebar> sidebar;

    Open()
    {
        model = std::make_shared<EditorModel>(Recording {take()});
        if (!QTest::qWaitFor([&] { return model->isLoaded() && model->settings().privacy.covers.size() == kItems; },
                             60000))
            std::abort();
        sidebar = std::make_unique<EditorSidebar>(*model, EditorViewActions {});
        sidebar->resize(270, 1200);
        sidebar->show();
        model->selectZoom(model->settings().zooms[150].id);
        QCoreApplication::processEvents();
    }
    ~Open()
    {
        sidebar.reset();
        model->teardown();
    }
};

std::unique_ptr<Open>& openHolder()
{
    static std::unique_ptr<Open> open;
    return open;
}

Open& opened()
{
    if (!openHolder())
        openHolder() = std::make_unique<Open>();
    return *openHolder();
}

const char* kSections[] = {"background", "camera", "zoom", "cursor", "text"};

void BM_OpenSection(benchmark::State& state)
{
    Open& o = opened();
    const QString id = QString::fromLatin1(kSections[state.range(0)]);
    state.SetLabel(id.toStdString());
    if (id == QLatin1String("text"))
        o.model->selectText(o.model->settings().texts[150].id);
    for (auto _ : state) {
        o.model->setExpanded({id});
        // Laid out and painted, as a person sees it.
        QWidget* panel = o.sidebar->section(id)->panel();
        panel->grab();
        state.PauseTiming();
        o.model->setExpanded({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["families"] = double(FontLibrary::families().size());
}
BENCHMARK(BM_OpenSection)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

// One assignment of a drag with every section of this sidebar open.
enum class Drag { padding, zoomScale, textSize, privacyStrength };

void drag(benchmark::State& state, bool wholeAssignment)
{
    Open& o = opened();
    o.model->selectText(o.model->settings().texts[150].id);
    o.model->setExpanded({"background", "camera", "zoom", "cursor", "text", "privacy"});
    QCoreApplication::processEvents();
    const auto kind = Drag(state.range(0));
    const char* names[] = {"padding", "zoom scale", "text size", "privacy strength"};
    state.SetLabel(names[state.range(0)]);
    EditDocument& document = o.model->document();
    int step = 0;
    for (auto _ : state) {
        const double v = 0.3 + 0.001 * (step++ % 100);
        EditSettings next = document.value();
        switch (kind) {
        case Drag::padding: next.padding = v * 0.2; break;
        case Drag::zoomScale: next.zooms[150].scale = 1.5 + v; break;
        case Drag::textSize: next.texts[150].fontSize = 40 + v * 10; break;
        case Drag::privacyStrength: next.privacy.strength = v; break;
        }
        if (wholeAssignment) {
            document.assign(std::move(next));
        } else {
            state.PauseTiming();
            const EditAspects aspects = EditAspects::between(document.value(), next);
            {
                const QSignalBlocker quiet(document);
                document.follow(std::move(next));
            }
            state.ResumeTiming();
            // The sidebar's and its panels' answers alone.
            emit document.changed(aspects);
        }
    }
}

void BM_SidebarWorkPerDragAssignment(benchmark::State& state) { drag(state, false); }
BENCHMARK(BM_SidebarWorkPerDragAssignment)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_WholeDragAssignment(benchmark::State& state) { drag(state, true); }
BENCHMARK(BM_WholeDragAssignment)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    addFamilies();
    installEditorPanels();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The editor closes before its take folder and the application go.
    openHolder().reset();
    std::error_code ec;
    fs::remove_all(scratch(), ec);
    return 0;
}
