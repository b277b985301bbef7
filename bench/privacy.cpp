// Screen-text recognition and face detection at 1080p: the time of one frame
// (a sparse UI, a dense code page, ten face regions), and the recall of the
// text scan on planted secrets: 15 items × 12/14/16/20 px × sans/mono ×
// dark/light. "recall" counts an item as found when the matcher reports a hit
// of its kind on its line (the item gets covered, whatever letters were
// misread inside it); "exactRecall" only when the hit's text is the item's.
//
// Every text case runs with the recogniser's lines found from the ink
// (page:0, what the scans use) and with its own page layout (page:1, the
// reading the ink lines replaced), on the picture as drawn (h264:0) and as a recording
// holds it (h264:1: encoded with libx264 at its default quality and decoded,
// so flat grounds carry codec noise). The frame timings run on one thread and
// on one per core at once, as a scan's workers do; "s_per_frame" is wall
// seconds per frame read, all threads together.
//
// The dense take: a few seconds of 1080p60 screen video of a code editor
// whose page changes at every look of the scan (step 0.2 s), read by the
// text scan as the editor reads a take, with 1, 2 and 8 workers.
// "s_per_look" is wall seconds per analysed frame, decoding included;
// "min_per_10min" what a 10-minute take of such pages would take at that
// rate (3000 looks). "page": 0 a new page at every look (nothing repeats),
// 1 the page scrolled by three lines at every look, a line typed as it goes;
// "looks" how many pages the take shows.
//
// Run alone on a quiet machine: the recogniser holds OpenMP to one thread.

#include "media/face_scanner.h"
#include "media/sensitive_matcher.h"
#include "media/text_scanner.h"
#include "media/scan_fixtures.h"
#include "platform/av/cpu_count.h"

#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

using namespace quorbel;

// `image` after a trip through H.264 at x264's default quality and back.
QImage throughH264(const QImage& image)
{
    QTemporaryDir dir;
    const QString png = dir.filePath("in.png"), movie = dir.filePath("in.mp4"), back = dir.filePath("back.png");
    image.save(png);
    const auto ffmpeg = [](const QStringList& args) {
        QProcess::execute("ffmpeg", QStringList {"-v", "error", "-y"} + args);
    };
    ffmpeg({"-i", png, "-c:v", "libx264", "-pix_fmt", "yuv420p", movie});
    ffmpeg({"-i", movie, "-frames:v", "1", back});
    return QImage(back);
}

std::shared_ptr<av::VideoFrame> benchFrame(const QImage& image, bool h264)
{
    if (!h264)
        return test::greyFrame(image);
    const QImage decoded = throughH264(image);
    return decoded.isNull() ? nullptr : test::greyFrame(decoded);
}

int allCores()
{
    return std::max(2, av::availableCpuCount());
}

QImage sparseUi()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(244, 245, 247));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 1920, 36), QColor(45, 48, 54));
    p.fillRect(QRect(0, 36, 280, 1044), QColor(230, 232, 236));
    QFont font("DejaVu Sans");
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(QColor(220, 220, 220));
    p.drawText(QPoint(16, 24), "File   Edit   View   Go   Window   Help");
    p.setPen(QColor(30, 30, 30));
    const char* side[] = {"Inbox", "Drafts", "Sent", "Archive", "Spam", "Trash", "Projects", "Receipts"};
    for (int i = 0; i < 8; ++i)
        p.drawText(QPoint(24, 80 + 34 * i), side[i]);
    font.setPixelSize(17);
    p.setFont(font);
    const char* body[] = {"Quarterly review notes", "From: Jane Doe <jane.doe@example.com>", "Call me at +1 (555) 123-4567",
                          "The budget is attached; please check the totals.", "Thanks, Jane"};
    for (int i = 0; i < 5; ++i)
        p.drawText(QPoint(320, 90 + 40 * i), body[i]);
    return image;
}

QImage denseCode()
{
    std::vector<QString> lines;
    for (int row = 0; row < 56; ++row)
        lines.push_back(QString("%1  const auto value_%2 = compute(input[%2], options.scale * %3); // step %2 of the loop")
                            .arg(row + 100)
                            .arg(row)
                            .arg(row * 7 % 13));
    return test::darkCodePage({1920, 1080}, 14, 19, lines, 20, 20);
}

// A code editor's page at look `look`: 56 lines of 14 px mono text, each
// with its line number.
QImage codePage(int look, bool scrolling)
{
    const char* words[] = {"value", "input", "scale", "offset", "buffer", "result", "count", "index", "frame", "total"};
    std::vector<QString> lines;
    for (int row = 0; row < 56; ++row) {
        // A new page draws other text on every line; a scrolled one shows
        // line `first + row` of one long file.
        const int n = scrolling ? look * 3 + row : look * 56 + row;
        QString text = QString("%1  const auto %2_%3 = compute(%4[%3], options.%5 * %6); // step %3 of the loop")
                           .arg(n + 100, 4)
                           .arg(words[n % 10])
                           .arg(n)
                           .arg(words[(n / 10) % 10])
                           .arg(words[(n / 3) % 10])
                           .arg(n * 7 % 13);
        if (scrolling && row == 30)
            text = text.left(12 + 2 * (look % 30)); // being typed
        lines.push_back(text);
    }
    return test::darkCodePage({1920, 1080}, 14, 19, lines, 20, 20, 6, 6 * 8);
}

// `looks` pages, each shown for 0.2 s, as 1080p60 H.264 at x264's default
// quality; an empty path when ffmpeg fails.
std::filesystem::path denseTake(const QTemporaryDir& dir, int looks, bool scrolling)
{
    for (int i = 0; i < looks; ++i)
        codePage(i, scrolling).save(dir.filePath(QString("page%1.png").arg(i, 3, 10, QChar('0'))));
    const QString movie = dir.filePath("screen.mp4");
    QProcess::execute("ffmpeg", {"-v", "error", "-y", "-framerate", "5", "-i", dir.filePath("page%03d.png"), "-r", "60",
                                 "-c:v", "libx264", "-pix_fmt", "yuv420p", movie});
    return QFileInfo(movie).size() > 0 ? std::filesystem::path(movie.toStdString()) : std::filesystem::path();
}

void BM_DenseTake(benchmark::State& state)
{
    const bool scrolling = state.range(0) != 0;
    const int workers = int(state.range(1));
    QTemporaryDir dir;
    const auto movie = denseTake(dir, int(state.range(2)), scrolling);
    if (movie.empty()) {
        state.SkipWithError("ffmpeg could not make the take");
        return;
    }
    size_t looks = 0, lines = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const TextScan scan = TextScanner::scan(movie, 0.2, 2.0, workers, {});
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        looks = scan.samples.size();
        lines = 0;
        for (const auto& s : scan.samples)
            lines += s.lines.size();
    }
    state.counters["looks"] = double(looks);
    state.counters["lines"] = double(lines);
    state.counters["s_per_look"] = looks ? seconds / double(looks) : 0;
    state.counters["min_per_10min"] = looks ? seconds / double(looks) * 3000 / 60 : 0;
}
// 20 looks each; the scrolled page also for 150 looks with 8 workers, where
// the first page (read whole while the other workers wait for its lines)
// weighs less.
BENCHMARK(BM_DenseTake)->ArgNames({"page", "workers", "looks"})->ArgsProduct({{0, 1}, {1, 2, 8}, {20}})
    ->Args({1, 8, 150})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

QImage portraitScreen(const QImage& portrait)
{
    QImage image = sparseUi();
    QPainter p(&image);
    p.drawImage(QRect(1300, 400, 512, 512), portrait);
    return image;
}

vision::TextRecognizer::Layout layoutOf(const benchmark::State& state)
{
    return state.range(1) != 0 ? vision::TextRecognizer::Layout::wholePage : vision::TextRecognizer::Layout::inkLines;
}

void recognizeEach(benchmark::State& state, QImage (*draw)())
{
    static std::map<std::pair<QImage (*)(), bool>, std::shared_ptr<av::VideoFrame>> frames;
    static std::mutex lock;
    std::shared_ptr<av::VideoFrame> frame;
    {
        std::lock_guard hold(lock);
        auto& made = frames[{draw, state.range(0) != 0}];
        if (!made)
            made = benchFrame(draw(), state.range(0) != 0);
        frame = made;
    }
    if (!frame) {
        state.SkipWithError("ffmpeg could not make the H.264 picture");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(TextScanner::recognizeAs(*frame, layoutOf(state)));
    state.counters["s_per_frame"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RecognizeSparseUi(benchmark::State& state)
{
    recognizeEach(state, sparseUi);
}
BENCHMARK(BM_RecognizeSparseUi)->ArgNames({"h264", "page"})->ArgsProduct({{0, 1}, {0, 1}})->Threads(1)->Threads(allCores())
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecognizeDenseCode(benchmark::State& state)
{
    recognizeEach(state, denseCode);
}
BENCHMARK(BM_RecognizeDenseCode)->ArgNames({"h264", "page"})->ArgsProduct({{0, 1}, {0, 1}})->Threads(1)->Threads(allCores())
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FaceTenRegions(benchmark::State& state)
{
    const QImage portrait(QUORBEL_TESTDATA_DIR "/face-portrait.png");
    if (portrait.isNull()) {
        state.SkipWithError("cannot read " QUORBEL_TESTDATA_DIR "/face-portrait.png");
        return;
    }
    const auto frame = test::greyFrame(portraitScreen(portrait));
    size_t faces = 0;
    for (auto _ : state)
        faces = FaceScanner::detect(*frame).size() / 5;
    state.counters["faces"] = double(faces);
}
BENCHMARK(BM_FaceTenRegions)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Planted {
    const char* line;
    const char* secret;
    SensitiveKind kind;
};

const Planted kPlanted[] = {
    {"Email: jane.doe@example.com", "jane.doe@example.com", SensitiveKind::email},
    {"Reply to m.kowalski+billing@northwind-traders.co.uk", "m.kowalski+billing@northwind-traders.co.uk", SensitiveKind::email},
    {"cc: ops_team@acme.io", "ops_team@acme.io", SensitiveKind::email},
    {"Phone +1 (555) 123-4567", "+1 (555) 123-4567", SensitiveKind::phone},
    {"Mobile: 020 7946 0958", "020 7946 0958", SensitiveKind::phone},
    {"Fax +49 30 901820", "+49 30 901820", SensitiveKind::phone},
    {"Card 4111 1111 1111 1111", "4111 1111 1111 1111", SensitiveKind::card},
    {"Visa 4012-8888-8888-1881 exp 09/27", "4012-8888-8888-1881", SensitiveKind::card},
    {"Amex 378282246310005", "378282246310005", SensitiveKind::card},
    {"AWS_ACCESS_KEY_ID=AKIAQ7XK3WJ5MZP2RT4N", "AKIAQ7XK3WJ5MZP2RT4N", SensitiveKind::key},
    {"token ghp_8fKq2ZrT7wXc4VbN9mHd3sJ6yPe5Ua2Lk", "ghp_8fKq2ZrT7wXc4VbN9mHd3sJ6yPe5Ua2Lk", SensitiveKind::key},
    {"STRIPE_KEY=sk_live_9aZx7Qw4Er2Ty6Ui8Op3As", "sk_live_9aZx7Qw4Er2Ty6Ui8Op3As", SensitiveKind::key},
    {"slack xoxb-5718234097-Hq3mZ8vK2pW7", "xoxb-5718234097-Hq3mZ8vK2pW7", SensitiveKind::key},
    {"-----BEGIN RSA PRIVATE KEY-----", "-----BEGIN RSA PRIVATE KEY-----", SensitiveKind::key},
    {"Project Nightjar launch plan", "Nightjar", SensitiveKind::phrase},
};

void BM_PlantedRecall(benchmark::State& state)
{
    int found = 0, total = 0, covered = 0;
    std::map<std::string, std::pair<int, int>> byKind;
    for (auto _ : state) {
        found = total = covered = 0;
        byKind.clear();
        for (int px : {12, 14, 16, 20})
            for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono"})
                for (bool dark : {true, false}) {
                    std::vector<int> baselines;
                    QImage page(1920, 1080, QImage::Format_RGB32);
                    page.fill(dark ? QColor(30, 31, 34) : QColor(248, 248, 248));
                    {
                        QPainter p(&page);
                        QFont font(family);
                        font.setPixelSize(px);
                        p.setFont(font);
                        p.setPen(dark ? QColor(220, 220, 215) : QColor(25, 25, 25));
                        int y = 40;
                        for (const Planted& item : kPlanted) {
                            p.drawText(QPoint(80, y), item.line);
                            baselines.push_back(y);
                            y += px * 3;
                        }
                    }
                    const auto frame = benchFrame(page, state.range(0) != 0);
                    if (!frame) {
                        state.SkipWithError("ffmpeg could not make the H.264 picture");
                        return;
                    }
                    const auto lines = TextScanner::recognizeAs(*frame, layoutOf(state));
                    std::vector<SensitiveMatcher::Hit> hits;
                    for (const auto& l : lines)
                        for (auto& h : SensitiveMatcher::hits(l, PrivacySettings::defaultKinds(), {"nightjar"}))
                            hits.push_back(std::move(h));
                    for (size_t i = 0; i < std::size(kPlanted); ++i) {
                        const Planted& item = kPlanted[i];
                        // Covered: a hit of the item's kind on the item's line,
                        // whatever letters were misread inside it.
                        const double top = (baselines[i] - px) / 1080.0, bottom = (baselines[i] + 0.3 * px) / 1080.0;
                        const bool onLine = std::any_of(hits.begin(), hits.end(), [&](const SensitiveMatcher::Hit& h) {
                            return h.kind == item.kind && h.rect.midY() > top && h.rect.midY() < bottom;
                        });
                        covered += onLine ? 1 : 0;
                        const std::string want = SensitiveMatcher::normalize(QString::fromUtf8(item.secret));
                        const bool exact = std::any_of(hits.begin(), hits.end(), [&](const SensitiveMatcher::Hit& h) {
                            return h.kind == item.kind && h.text == want;
                        });
                        const bool ok = onLine;
                        total += 1;
                        found += exact ? 1 : 0;
                        if (!ok && std::getenv("QUORBEL_BENCH_MISSES")) {
                            std::string read = "?";
                            for (const auto& l : lines)
                                if (QString::fromStdString(l.s).contains(QString::fromUtf8(item.line).left(4)))
                                    read = l.s;
                            std::fprintf(stderr, "miss %dpx %s %s: %s  | read: %s\n", px, family, dark ? "dark" : "light",
                                         item.secret, read.c_str());
                        }
                        auto& k = byKind[std::string(kindTitle(item.kind)) + (px >= 14 && std::strcmp(family, "DejaVu Sans") == 0 ? "_sans14" : "")];
                        k.first += ok ? 1 : 0;
                        k.second += 1;
                    }
                }
    }
    state.counters["covered"] = covered;
    state.counters["exact"] = found;
    state.counters["lines"] = total;
    state.counters["recall"] = total ? double(covered) / total : 0;
    state.counters["exactRecall"] = total ? double(found) / total : 0;
    for (const auto& [kind, counts] : byKind)
        state.counters[kind] = double(counts.first) / counts.second;
}
BENCHMARK(BM_PlantedRecall)->ArgNames({"h264", "page"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
