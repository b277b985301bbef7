#include "selfcheck/quality_check.h"

#include "export/export_errors.h"
#include "export/mp4_export.h"
#include "media/music_media.h"
#include "platform/av/asset.h"
#include "pipeline/music_mix.h"
#include "pipeline/video_composition.h"
#include "selfcheck/bench_exports.h"
#include "selfcheck/bench_output.h"
#include "selfcheck/preview_checks.h"
#include "selfcheck/take_document.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stop_token>
#include <string>
#include <thread>

namespace quorbel::Bench {

namespace {

const ExportProgress kIgnoreProgress = [](double) {};

// What a written movie says of itself.
struct MovieFacts {
    double width = 0, height = 0, frameRate = 0; // 0 without a video track
    int audioTracks = 0;
    double seconds = 0;
};

MovieFacts movieFacts(const std::filesystem::path& file)
{
    const auto asset = av::Asset::open(file);
    MovieFacts facts;
    const auto videos = asset->tracks(av::MediaKind::video);
    facts.audioTracks = static_cast<int>(asset->tracks(av::MediaKind::audio).size());
    if (!videos.empty()) {
        facts.frameRate = videos.front()->nominalFrameRate;
        facts.width = videos.front()->naturalSize.width;
        facts.height = videos.front()->naturalSize.height;
    }
    facts.seconds = asset->duration().durationSeconds();
    return facts;
}

// "%+.0f": the sign always shown.
std::string signedWhole(double value)
{
    const std::string text = fixed(value, 0);
    return text.starts_with('-') ? text : "+" + text;
}

std::string runName(std::int64_t height, bool hevc, ExportQuality quality)
{
    const char* word = quality == ExportQuality::best       ? "best"
                       : quality == ExportQuality::balanced ? "balanced"
                                                            : "small";
    return "q-" + std::to_string(height) + "-" + (hevc ? "hevc" : "h264") + "-" + word;
}

// One run of the matrix: the export timed, the file measured against its
// estimate and pictured halfway (at most 5 s in) at its full size.
void measuredExport(const PreparedStretch& prepared, const std::string& name, const std::filesystem::path& out)
{
    const EditSettings& settings = prepared.settings;
    const auto movie = out / (name + ".mp4");
    const double t0 = monotonicSeconds();
    CompositionBuilder::exportMP4(prepared.base, settings, movie, std::nullopt, kIgnoreProgress);
    const double took = monotonicSeconds() - t0;
    const auto bytes = static_cast<double>(fileBytes(movie));
    // The stretch's real length, not the length asked for.
    const double estimate = CompositionBuilder::estimatedExportBytes(settings, prepared.base.durationSeconds());
    const MovieFacts facts = movieFacts(movie);

    // A picture that cannot be made is no failure: the line still comes.
    QImage still;
    try {
        still = frame(movie, std::min(facts.seconds * 0.5, 5.0), 0);
    } catch (const std::exception&) {
    }
    if (!still.isNull())
        writePng(still, out / (name + ".png"));

    say(name + "  " + fixed(facts.width, 0, 4) + "x" + padRight(fixed(facts.height, 0), 4) + " "
        + fixed(facts.frameRate, 0) + " fps " + fixed(facts.seconds, 1) + " s audio:"
        + std::to_string(facts.audioTracks) + "  " + fixed(bytes / 1'000'000, 1, 6) + " MB (est "
        + fixed(estimate / 1'000'000, 1, 6) + " MB, " + signedWhole((bytes / estimate - 1) * 100) + "%)  took "
        + fixed(took, 1) + " s");
}

// The stretch with the take's music, ducked under a voice over the first half
// of the length asked for.
void musicMix(const Recording& take, PreparedStretch& prepared, double length, const std::filesystem::path& out)
{
    EditSettings& settings = prepared.settings;
    if (!settings.music) {
        say("music mix: this take has no music");
        return;
    }
    BaseComposition base = CompositionBuilder::build(prepared.media, {prepared.stretch});
    // Only a file inside the take folder is opened.
    const MusicMedia music = MusicMedia::loadFromTake(take, settings.music->file);
    CompositionBuilder::addMusic(music, *settings.music, prepared.media.duration, base);
    const double start = prepared.stretch.start;
    const auto mix = CompositionBuilder::audioMix(base, settings.music, prepared.media.duration,
                                                  {Span {start, start + length * 0.5}});
    settings.exportHeight = 1080;
    settings.exportHEVC = false;
    settings.exportQuality = ExportQuality::balanced;
    const auto movie = out / "q-music-mix.mp4";
    CompositionBuilder::exportMP4(base, settings, movie, mix, kIgnoreProgress);
    const MovieFacts facts = movieFacts(movie);
    say("music mix: mix " + std::string(mix ? "set" : "none") + ", audio tracks "
        + std::to_string(facts.audioTracks) + ", " + fixed(facts.seconds, 1) + " s");
}

// An export at the largest size, cancelled 0.8 s after it started.
void cancelledExport(PreparedStretch& prepared, const std::filesystem::path& out)
{
    prepared.settings.exportHeight = 2160;
    prepared.settings.exportQuality = ExportQuality::best;
    // The codec stays as the export before left it.
    const EditSettings settings = prepared.settings;
    std::stop_source cancel;
    std::exception_ptr error;
    std::thread exporting([&] {
        try {
            CompositionBuilder::exportMP4(prepared.base, settings, out / "q-cancelled.mp4", std::nullopt,
                                          kIgnoreProgress, cancel.get_token());
        } catch (...) {
            error = std::current_exception();
        }
    });
    std::this_thread::sleep_for(std::chrono::nanoseconds(800'000'000));
    cancel.request_stop();
    exporting.join();
    if (!error) {
        say("cancel: finished anyway");
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        say("cancel: stopped (" + errorTypeName(e) + ")");
    } catch (...) {
        say("cancel: stopped (exception)");
    }
}

} // namespace

PreparedStretch prepareStretch(const Recording& take, double length, double start)
{
    TakeDocument document = readTakeDocument(take);
    PreparedStretch prepared;
    prepared.meta = std::move(document.meta);
    prepared.settings = std::move(document.settings);
    prepared.settings.sections.clear();
    prepared.settings.cameraMoments.clear();
    prepared.settings.autoSpotlight = false;
    // The full-size screen and the microphone as recorded: never the editing
    // copy or the cleaned voice.
    prepared.media = SourceMedia::load(take, prepared.meta, false, false);
    prepared.stretch = Span {start, std::min(start + length, prepared.media.duration)};
    prepared.base = CompositionBuilder::build(prepared.media, {prepared.stretch});
    return prepared;
}

void qualityCheck(const Recording& take, const std::filesystem::path& out, double length, double start,
                  const Completion& done)
{
    try {
        PreparedStretch prepared = prepareStretch(take, length, start);
        for (const std::int64_t height : {1080, 2160})
            for (const bool hevc : {false, true})
                for (const ExportQuality quality :
                     {ExportQuality::best, ExportQuality::balanced, ExportQuality::small}) {
                    prepared.settings.exportHeight = height;
                    prepared.settings.exportHEVC = hevc;
                    prepared.settings.exportQuality = quality;
                    measuredExport(prepared, runName(height, hevc, quality), out);
                }
        musicMix(take, prepared, length, out);
        cancelledExport(prepared, out);
    } catch (const std::exception& error) {
        reportFailure("qualitycheck", error);
    } catch (...) {
        reportFailure("qualitycheck", "an unexpected error");
    }
    done();
}

} // namespace quorbel::Bench
