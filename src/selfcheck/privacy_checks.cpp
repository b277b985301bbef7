#include "selfcheck/privacy_checks.h"

#include "export/mp4_export.h"
#include "media/face_scanner.h"
#include "media/frame_sampler.h"
#include "media/privacy_leak_check.h"
#include "media/sensitive_matcher.h"
#include "media/source_media.h"
#include "media/text_scanner.h"
#include "model/edit_settings.h"
#include "model/geometry.h"
#include "model/raw_enum.h"
#include "model/recording_meta.h"
#include "platform/av/asset.h"
#include "platform/av/cpu_count.h"
#include "platform/av/image_generator.h"
#include "pipeline/composition_builder.h"
#include "selfcheck/bench_output.h"
#include "selfcheck/frame_grab.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace quorbel::Bench {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The scans and re-reads give the same frames and results whatever the number
// of workers; the editor uses every core, and so do these steps.
int workers(int least)
{
    return std::max(av::availableCpuCount(), least);
}

void ignoreProgress(double) {}

// A detection this sure is taken for a face in an export's re-read.
constexpr double kSureFace = 0.5;

bool sameObject(const RectD& a, const RectD& b)
{
    const auto shared = intersection(a, b);
    return shared && area(*shared) >= 0.5 * (area(a) + area(b) - area(*shared));
}

std::string timeSpan(double start, double end)
{
    return fixed(start, 2, 5) + "\u2013" + fixed(end, 2, 5) + " s";
}

// How many of the scan's samples a cover has a place at: its sightings, not
// the places it was given between them.
template <class Scan>
std::string seenTimes(const PrivacyCover& cover, const Scan& scan)
{
    size_t seen = 0;
    for (size_t i = 0; i < cover.sampleCount(); ++i) {
        // The samples are in time order.
        const double t = cover.frame(i)->t;
        const auto at = std::lower_bound(scan.samples.begin(), scan.samples.end(), t - 1e-4,
                                         [](const auto& s, double v) { return s.t < v; });
        seen += at != scan.samples.end() && std::abs(at->t - t) < 1e-4;
    }
    return "seen " + std::to_string(seen) + " times";
}

} // namespace

std::string hiddenPictureName(double t)
{
    char name[64];
    std::snprintf(name, sizeof name, "hidden-%04.1f.png", t);
    return name;
}

std::vector<double> hiddenPictureTimes(double duration)
{
    std::vector<double> times;
    if (!(duration > 0.5))
        return times;
    for (int k = 0; k + 0.5 < duration; ++k)
        times.push_back(k + 0.5);
    return times;
}

void scanTimeCheck(const std::string& movie, const Completion& done)
{
    for (int n : {3, 1, 2, 4}) {
        const auto started = Clock::now();
        int frames = 0;
        try {
            frames = static_cast<int>(
                TextScanner::scan(movie, 0.2, 2.0, n, ignoreProgress).samples.size());
        } catch (const std::exception&) {
            frames = 0;
        }
        say("scantime: " + std::to_string(n) + " at a time: " + fixed(secondsSince(started), 1) + " s for "
            + std::to_string(frames) + " frames");
    }
    done();
}

void coverExportPass(const Recording& take, const std::filesystem::path& out, const PrivacySettings& privacy,
                     bool PrivacySettings::*switchOff, const std::string& name, const Recheck& recheck,
                     const Completion& done)
{
    try {
        const RecordingMeta meta = RecordingMeta::read(take.folder).value_or(RecordingMeta {});
        const SourceMedia media = SourceMedia::load(take, meta, false, false);
        const BaseComposition base = wholeTake(media);
        EditSettings document;
        document.privacy = privacy;
        CompositionBuilder::exportMP4(base, document, out / "hidden.mp4", std::nullopt, ignoreProgress);
        document.privacy.*switchOff = false;
        CompositionBuilder::exportMP4(base, document, out / "plain.mp4", std::nullopt, ignoreProgress);
        recheck("plain", out / "plain.mp4");
        recheck("hidden", out / "hidden.mp4");

        const std::vector<double> times = hiddenPictureTimes(media.duration);
        if (!times.empty()) {
            const auto asset = av::Asset::open(out / "hidden.mp4");
            const auto tracks = asset->tracks(av::MediaKind::video);
            if (!tracks.empty()) {
                av::ImageGenerator generator(tracks.front(), {});
                for (double t : times) {
                    av::VideoFramePtr picture;
                    try {
                        picture = generator.imageAt(av::ticksOrZero(t));
                    } catch (const std::exception&) {
                    }
                    if (picture)
                        writePng(*picture, out / hiddenPictureName(t));
                }
            }
        }
    } catch (const std::exception& error) {
        reportFailure(name, error);
    }
    done();
}

void faceCheck(const std::filesystem::path& folder, const std::filesystem::path& out, const Completion& done)
{
    const Recording take {folder};
    FaceScan scan;
    const auto started = Clock::now();
    try {
        scan = FaceScanner::scan(folder / "screen.mov", 0.1, 1.0, workers(2), ignoreProgress);
    } catch (const std::exception& error) {
        reportFailure("facecheck", error);
        done();
        return;
    }
    const double took = secondsSince(started);
    size_t faces = 0;
    for (const auto& s : scan.samples)
        faces += s.faces().size();
    say("facecheck: scanned " + fixed(scan.duration, 1) + " s of video in " + fixed(took, 1) + " s: "
        + std::to_string(scan.samples.size()) + " frames read, " + std::to_string(faces) + " faces seen");
    scan.save(take);

    PrivacySettings privacy;
    privacy.hideFaces = true;
    privacy.faceCovers = FaceTracker::covers(scan);
    for (const PrivacyCover& c : privacy.faceCovers)
        say("  " + c.label + "  " + timeSpan(c.start, c.end) + ", " + seenTimes(c, scan));
    if (const char* style = std::getenv("QUORBEL_FACESTYLE"))
        if (const auto chosen = fromRawValue<BlurStyle>(style))
            privacy.style = *chosen;

    // Every frame of both exports. A face of the plain one is a detection
    // the detector is sure of; in the hidden one any detection counts, and
    // is over a face when its box and that face's at the frame share at
    // least half of their union, the usual test of two detections finding
    // one object. The detector fires weakly beside faces (a collar, a blur's
    // edge) in both exports, on boxes that can touch the face's.
    std::map<double, std::vector<RectD>> plainFaces;
    coverExportPass(take, out, privacy, &PrivacySettings::hideFaces, "facecheck",
                    [&plainFaces](const std::string& label, const std::filesystem::path& file) {
                        const auto started = Clock::now();
                        const auto reading =
                            FrameSampler::read(file, 0.001, 0, workers(2), ignoreProgress, FaceScanner::detect);
                        const bool hidden = label == "hidden";
                        size_t frames = 0, overFaces = 0;
                        for (const auto& r : reading.results) {
                            const auto found = FaceScan::Sample {r.t, r.prev, r.value}.faces();
                            if (found.empty())
                                continue;
                            ++frames;
                            bool over = false;
                            const auto sure = plainFaces.find(r.t);
                            for (const auto& [rect, confidence] : found)
                                if (!hidden) {
                                    if (confidence >= kSureFace)
                                        plainFaces[r.t].push_back(rect);
                                } else if (sure != plainFaces.end()) {
                                    for (const RectD& face : sure->second)
                                        over = over || sameObject(rect, face);
                                }
                            overFaces += over;
                            if (hidden && (frames <= 12 || over)) {
                                std::string numbers;
                                for (float v : r.value)
                                    numbers += (numbers.empty() ? "" : " ") + fixed(v, 2);
                                say("  face at " + fixed(r.t, 2) + " s: " + numbers + (over ? ", over a face" : ""));
                            }
                        }
                        say("facecheck: " + label + " export: faces in " + std::to_string(frames) + " of "
                            + std::to_string(reading.results.size()) + " frames"
                            + (hidden ? ", " + std::to_string(overFaces) + " over a face of the plain export" : "")
                            + " (checked in " + fixed(secondsSince(started), 1) + " s)");
                    },
                    done);
}

void privacyCheck(const std::filesystem::path& folder, const std::vector<std::string>& phrases,
                  const std::filesystem::path& out, const Completion& done)
{
    const Recording take {folder};
    TextScan scan;
    const auto started = Clock::now();
    try {
        scan = TextScanner::scan(folder / "screen.mov", 0.2, 2.0, workers(1), ignoreProgress);
    } catch (const std::exception& error) {
        reportFailure("privacycheck", error);
        done();
        return;
    }
    const double took = secondsSince(started);
    size_t lines = 0;
    for (const auto& s : scan.samples)
        lines += s.lines.size();
    say("privacycheck: scanned " + fixed(scan.duration, 1) + " s of video in " + fixed(took, 1) + " s: "
        + std::to_string(scan.samples.size()) + " frames read, " + std::to_string(lines) + " lines");
    scan.save(take);
    std::error_code error;
    const auto size = std::filesystem::file_size(folder / TextScan::fileName, error);
    say("privacycheck: text-scan.json is " + std::to_string(error ? 0 : size / 1024) + " KB");

    PrivacySettings privacy;
    privacy.hideSensitive = true;
    privacy.phrases = phrases;
    const auto matching = Clock::now();
    privacy.covers = SensitiveMatcher::covers(scan, privacy);
    say("privacycheck: " + std::to_string(privacy.covers.size()) + " covers in " + fixed(secondsSince(matching), 2)
        + " s");
    for (const PrivacyCover& c : privacy.covers)
        say("  " + padRight(kindTitle(c.kind), 6) + " " + padRight(c.label, 28) + " " + timeSpan(c.start, c.end)
            + ", " + seenTimes(c, scan));

    coverExportPass(take, out, privacy, &PrivacySettings::hideSensitive, "privacycheck",
                    [privacy](const std::string& label, const std::filesystem::path& file) {
                        const auto started = Clock::now();
                        const char* dense = std::getenv("QUORBEL_PRIVACYDENSE");
                        const bool every = label == "hidden" && dense && std::string(dense) == "1";
                        const auto leaks = PrivacyLeakCheck::find(file, privacy, every ? 0.001 : 0.25, every ? 0 : 2.0,
                                                                  ignoreProgress, workers(1));
                        say("privacycheck: " + label + " export: " + std::to_string(leaks.size()) + " readable (checked in "
                            + fixed(secondsSince(started), 1) + " s)");
                        for (const auto& leak : leaks)
                            say("  " + padRight(kindTitle(leak.kind), 6) + " " + padRight(leak.label, 28) + " at "
                                + fixed(leak.t, 2) + " s");
                    },
                    done);
}

} // namespace quorbel::Bench
