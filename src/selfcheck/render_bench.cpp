#include "selfcheck/render_bench.h"

#include "media/source_media.h"
#include "model/quorbel_error.h"
#include "model/recording.h"
#include "pipeline/composition_builder.h"
#include "render/frame_renderer.h"
#include "selfcheck/bench.h"
#include "selfcheck/bench_exports.h"
#include "selfcheck/bench_output.h"
#include "selfcheck/camera_probes.h"
#include "selfcheck/check_runner.h"
#include "selfcheck/colour_check.h"
#include "selfcheck/frame_timing.h"
#include "selfcheck/synthetic_clip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>

namespace quorbel::Bench {

namespace {

constexpr double kTakeSeconds = 5;

// Files a take folder may hold besides its screen movie. A folder holding any
// of them without "screen.mov" is somebody's take, not a place for the
// synthetic one.
// Whether anything at all stands under `path`: the entry itself, so that a
// link to nothing or a link that loops still counts.
bool hasEntry(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

bool holdsTakeFiles(const std::filesystem::path& folder)
{
    static constexpr std::array names {"meta.json",      "edits.json",        "transcript.json",
                                       "capture.mov",    "mic-clean.m4a",     "proxy.mov",
                                       "text-scan.json", "face-scan.json",    "activity.json",
                                       "screen-joined.mov"};
    for (const char* name : names)
        if (hasEntry(folder / name))
            return true;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        if (name.starts_with("screen-part") && name.ends_with(".mov"))
            return true;
    }
    return false;
}

void makeSyntheticTake(const std::filesystem::path& folder)
{
    if (holdsTakeFiles(folder))
        throw QuorbelError("\"" + folder.string()
                           + "\" holds a take without \"screen.mov\"; the synthetic take is only written into a "
                             "folder without take files");
    say("making synthetic take\u2026");
    writeClip(folder / "screen.mov", 2560, 1600, 60, kTakeSeconds);
    writeClip(folder / "capture.mov", 1280, 720, 30, kTakeSeconds);
}

RecordingMeta pointerRecord(const std::filesystem::path& folder)
{
    if (processEnvironment("QUORBEL_REALMETA") == std::optional<std::string>("1"))
        if (auto meta = RecordingMeta::read(folder))
            return *meta;
    return syntheticMeta();
}

// The argument after the first one equal to `flag`, when there is one.
std::optional<std::string> following(const std::vector<std::string>& arguments, const char* flag)
{
    const auto it = std::find(arguments.begin(), arguments.end(), flag);
    if (it == arguments.end() || it + 1 == arguments.end())
        return std::nullopt;
    return *(it + 1);
}

std::filesystem::path pathOf(const std::string& argument)
{
    std::error_code error;
    auto path = std::filesystem::absolute(std::filesystem::path(argument), error);
    return error ? std::filesystem::path(argument) : path;
}

void tableRow(const BaseComposition& base, const char* variant, const EditSettings& settings, bool preview)
{
    std::array<double, 3> rates {};
    std::array<double, 3> cpu {};
    for (size_t i = 0; i < rates.size(); ++i) {
        rates[i] = time(base, settings, preview);
        cpu[i] = lastCPUms();
    }
    std::sort(rates.begin(), rates.end());
    std::sort(cpu.begin(), cpu.end());
    say(padRight(variant, 12) + " " + padRight(preview ? "preview" : "export", 8) + " median " + fixed(rates[1], 1, 6)
        + " fps   (runs " + fixed(rates[0], 1) + " / " + fixed(rates[1], 1) + " / " + fixed(rates[2], 1) + ")   CPU "
        + fixed(cpu[1], 2) + " ms/frame");
}

} // namespace

RecordingMeta syntheticMeta()
{
    RecordingMeta meta;
    meta.created = dateNow();
    meta.captureOffset = 0;
    meta.cursorHidden = true;
    const double step = 1.0 / 60.0;
    for (int k = 0;; ++k) {
        const double t = std::fma(static_cast<double>(k), step, 0.0);
        if (!(t < kTakeSeconds))
            break;
        meta.cursor.push_back(CursorSample {t, 0.5 + 0.3 * std::cos(1.7 * t), 0.5 + 0.3 * std::sin(2.3 * t)});
    }
    for (int k = 0;; ++k) {
        const double t = std::fma(0.8, static_cast<double>(k), 0.4);
        if (!(t < kTakeSeconds))
            break;
        meta.clicks.push_back(ClickEvent {t, 0.4, 0.6});
    }
    meta.keys = {
        KeyPress {0.4, "\u21E7\u2318S"}, KeyPress {1.2, "\u2318Z"}, KeyPress {1.5, "\u2318Z"},
        KeyPress {1.8, "\u2318Z"},       KeyPress {3.0, "Esc"},
    };
    return meta;
}

EditSettings plainDocument()
{
    EditSettings settings;
    ZoomSegment first;
    first.start = 0.3;
    first.end = 2.2;
    first.scale = 2.0;
    first.centerX = 0.5;
    first.centerY = 0.5;
    first.followCursor = true;
    ZoomSegment second = first;
    second.id = QUuid::createUuid();
    second.start = 2.8;
    second.end = 4.7;
    second.scale = 1.8;
    settings.zooms = {first, second};
    TextOverlay text;
    text.start = 0.5;
    text.end = 4.5;
    settings.texts = {text};
    Caption caption;
    caption.start = 0;
    caption.end = 5;
    caption.text = "This is a caption that sits under the video";
    settings.captions = {caption};
    return settings;
}

EditSettings lensDocument(const EditSettings& plain)
{
    EditSettings lens = plain;
    lens.zoomStyle = ZoomStyle::lens;
    return lens;
}

EditSettings blurDocument(const EditSettings& plain)
{
    EditSettings blur = plain;
    blur.texts.clear();
    ZoomSegment zoom;
    zoom.start = 0;
    zoom.end = 5;
    zoom.scale = 1.6;
    zoom.centerX = 0.3;
    zoom.centerY = 0.3;
    zoom.followCursor = true;
    blur.zooms = {zoom};
    auto box = [](double start, double end, double x, double y, double w, double h, BlurStyle style) {
        BlurRegion region;
        region.start = start;
        region.end = end;
        region.x = x;
        region.y = y;
        region.w = w;
        region.h = h;
        region.style = style;
        region.strength = 0.6;
        return region;
    };
    blur.blurs = {
        box(0, 5, 0.05, 0.1, 0.25, 0.2, BlurStyle::blur),
        box(0, 5, 0.35, 0.1, 0.25, 0.2, BlurStyle::pixelate),
        box(0, 2, 0.05, 0.4, 0.25, 0.15, BlurStyle::solid),
    };
    return blur;
}

ModeChoice chooseMode(const std::vector<std::string>& arguments)
{
    auto has = [&](const char* flag) { return std::find(arguments.begin(), arguments.end(), flag) != arguments.end(); };
    if (has("--export"))
        return {BenchMode::exportTest, {}};
    if (auto folder = following(arguments, "--blurs"))
        return {BenchMode::blurs, *folder};
    if (auto folder = following(arguments, "--spotlight"))
        return {BenchMode::spotlight, *folder};
    if (auto folder = following(arguments, "--sections"))
        return {BenchMode::sections, *folder};
    if (has("--gif"))
        return {BenchMode::gif, {}};
    if (auto folder = following(arguments, "--frames"))
        return {BenchMode::frames, *folder};
    return {BenchMode::table, {}};
}

void run(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const Recording take {folder};
    // Any entry named "screen.mov" means a take, even one that cannot be
    // read: it is reported, never replaced by the synthetic clip.
    if (!hasEntry(folder / "screen.mov"))
        makeSyntheticTake(folder);

    const RecordingMeta meta = pointerRecord(folder);
    const SourceMedia media = SourceMedia::load(take, meta, false, false);
    const EditSettings plain = plainDocument();
    const EditSettings lens = lensDocument(plain);
    const BaseComposition base = CompositionBuilder::build(media, {Span {0, kTakeSeconds}});

    const ModeChoice choice = chooseMode(commandLine());
    switch (choice.mode) {
    case BenchMode::exportTest:
        exportTest(base, plain, lens, folder);
        return;
    case BenchMode::blurs: {
        const EditSettings blur = blurDocument(plain);
        dumpFrames(base, blur, blur, pathOf(choice.folder));
        return;
    }
    case BenchMode::spotlight:
        spotlightProbe(base, pathOf(choice.folder));
        return;
    case BenchMode::sections:
        sectionProbe(base, pathOf(choice.folder));
        return;
    case BenchMode::gif:
        gifTest(base, plain, folder);
        return;
    case BenchMode::frames:
        dumpFrames(base, plain, lens, pathOf(choice.folder));
        return;
    case BenchMode::table:
        break;
    }

    colorCheck(folder / "screen.mov");
    FrameRenderer::warmUp(true);
    time(base, plain, true);
    tableRow(base, "camera zoom", plain, true);
    tableRow(base, "camera zoom", plain, false);
    tableRow(base, "lens zoom", lens, true);
    tableRow(base, "lens zoom", lens, false);
}

} // namespace quorbel::Bench
