#include "selfcheck/layout_checks.h"

#include "export/mp4_export.h"
#include "media/auto_layout.h"
#include "media/screen_activity.h"
#include "media/source_media.h"
#include "media/voice_activity.h"
#include "media/screen_crop.h"
#include "model/focus_path.h"
#include "model/frame_layout.h"
#include "model/transcript.h"
#include "model/zoom_state.h"
#include "selfcheck/bench_exports.h"
#include "selfcheck/bench_output.h"
#include "selfcheck/frame_grab.h"
#include "selfcheck/quality_check.h"
#include "selfcheck/take_document.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

namespace quorbel::Bench {

namespace {

struct Shot {
    std::string label;
    double start = 0, end = 0;
};

std::string label(SectionKind kind)
{
    switch (kind) {
    case SectionKind::cameraOnly:
        return "Camera only";
    case SectionKind::split:
        return "Side by side";
    case SectionKind::screenOnly:
        return "Screen only";
    }
    return "Bubble";
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The layout check's made-up take: talk, a run of clicks, typing, talk again.
AutoLayout::Input madeUpInput()
{
    AutoLayout::Input in;
    in.start = 0;
    in.end = 30;
    in.speech = {{0.3, 17.0}, {21.5, 29.5}};
    for (int k = 0;; ++k) {
        const double t = std::fma(0.7, k, 11.2);
        if (!(t < 17))
            break;
        in.clicks.push_back({t, 0.4, 0.5});
    }
    for (int k = 0;; ++k) {
        const double t = std::fma(0.2, k, 17.2);
        if (!(t < 21))
            break;
        in.typing.push_back(t);
    }
    for (int i = 0; i < 120; ++i) {
        const double t = 0.25 * i;
        in.cursor.push_back({t, t >= 6 && t < 11 ? 0.3 + 0.06 * (t - 6) : 0.5, 0.5});
    }
    return in;
}

std::string rectText(const RectD& r)
{
    return "(" + shortestDecimal(r.x) + ", " + shortestDecimal(r.y) + ", " + shortestDecimal(r.w) + ", "
        + shortestDecimal(r.h) + ")";
}

// Runs a check's body: any error ends it with its failure line.
template <typename Body>
void guarded(const char* name, const Completion& done, Body body)
{
    try {
        body();
    } catch (const std::exception& error) {
        reportFailure(name, error);
    } catch (...) {
        reportFailure(name, "an unexpected error");
    }
    done();
}

} // namespace

void layoutCheck(const std::filesystem::path& take, const std::filesystem::path& out, const Completion& done)
{
    guarded("layoutcheck", done, [&] {
        std::string madeUp;
        for (const LayoutSection& s : AutoLayout::plan(madeUpInput()))
            madeUp += (madeUp.empty() ? "" : ", ") + label(s.kind) + " " + fixed(s.start, 1) + "-" + fixed(s.end, 1);
        say("layoutcheck: made up -> " + madeUp);

        const auto [meta, settings] = readTakeDocument(Recording {take});
        const Recording recording {take};
        const SourceMedia media = SourceMedia::load(recording, meta, false, true);

        auto started = std::chrono::steady_clock::now();
        const std::vector<Span> voice = VoiceActivity::detect(media);
        say("layoutcheck: voice " + std::to_string(voice.size()) + " stretches in " + fixed(secondsSince(started), 1)
            + " s");
        started = std::chrono::steady_clock::now();
        const std::optional<ScreenActivity> activity = ScreenActivity::detect(media, 0.25);
        const double measured = secondsSince(started);
        const size_t samples = activity ? activity->changes.size() : 0;
        const auto big = activity ? std::count_if(activity->changes.begin(), activity->changes.end(),
                                                  [](double c) { return c > 0.012; })
                                  : 0;
        say("layoutcheck: screen activity " + std::to_string(samples) + " samples in " + fixed(measured, 1) + " s, "
            + std::to_string(big) + " big changes, proxy " + (media.usesProxy ? "yes" : "no"));
        if (samples > 0) {
            std::vector<double> sorted = activity->changes;
            std::sort(sorted.begin(), sorted.end());
            const size_t n = sorted.size();
            say("layoutcheck: change p50 " + fixed(sorted[n / 2], 4) + " p90 " + fixed(sorted[9 * n / 10], 4) + " p99 "
                + fixed(sorted[99 * n / 100], 4) + " max " + fixed(sorted[n - 1], 4));
        }

        std::vector<Span> speech;
        const auto transcript = Transcript::read(take);
        if (transcript && !transcript->words.empty())
            for (const TranscriptWord& w : transcript->words)
                speech.push_back({w.start, w.end});
        else
            speech = voice;
        const AutoLayout::Input input = AutoLayout::inputFor(meta, settings, media.duration, speech, activity);
        const std::vector<LayoutSection> planned = AutoLayout::plan(input);

        std::vector<Shot> shots;
        double c = input.start;
        for (const LayoutSection& s : planned) {
            if (s.start - c > 0.05)
                shots.push_back({"Bubble", c, s.start});
            shots.push_back({label(s.kind), s.start, s.end});
            c = s.end;
        }
        if (input.end - c > 0.05)
            shots.push_back({"Bubble", c, input.end});
        const double length = input.end - input.start;
        double shortest = shots.empty() ? 0 : INFINITY;
        std::map<std::string, double> shares;
        for (const Shot& s : shots) {
            say("layoutcheck: " + fixed(s.start, 1, 6) + "-" + fixed(s.end, 1, 6) + "  " + fixed(s.end - s.start, 1, 4)
                + " s  " + s.label);
            shortest = std::min(shortest, s.end - s.start);
            shares[s.label] += s.end - s.start;
        }
        say("layoutcheck: " + std::to_string(shots.size()) + " shots in " + fixed(length, 0) + " s (one every "
            + fixed(length / static_cast<double>(std::max<size_t>(shots.size(), 1)), 1) + " s), shortest "
            + fixed(shortest, 1) + " s");
        std::string shareLine;
        for (const auto& [name, seconds] : shares)
            shareLine += (shareLine.empty() ? "" : ", ") + name + " " + fixed(seconds / length * 100, 0) + "%";
        say("layoutcheck: share " + shareLine);

        EditSettings document = settings;
        document.sections = planned;
        document.autoSpotlight = false;
        document.cameraMoments.clear();
        const SourceMedia full = SourceMedia::load(recording, meta, false, false);

        struct Sample {
            std::string name;
            double t;
        };
        std::vector<Sample> samplesToWrite;
        for (size_t i = 0; i < shots.size(); ++i) {
            std::string name = shots[i].label;
            std::erase(name, ' ');
            samplesToWrite.push_back({std::to_string(i) + "-" + name, (shots[i].start + shots[i].end) * 0.5});
        }
        if (shots.size() >= 2) {
            const double b = shots[1].start;
            samplesToWrite.push_back({"move-a", b + 0.1});
            samplesToWrite.push_back({"move-b", b + 0.22});
            samplesToWrite.push_back({"move-c", b + 0.34});
        }
        if (!samplesToWrite.empty()) {
            // The frames are asked for one by one: the move samples may lie
            // before a midpoint.
            const BaseComposition base = wholeTake(full);
            for (const Sample& s : samplesToWrite) {
                FrameGrab grab(base, document, {s.t}, std::pair(640, 360));
                writePng(*grab.next(), out / (s.name + ".png"));
            }
        }
        say("layoutcheck: wrote " + std::to_string(samplesToWrite.size()) + " frames");
    });
}

void shapeCheck(const std::filesystem::path& take, const std::filesystem::path& out, double time,
                const Completion& done)
{
    guarded("shapecheck", done, [&] {
        auto [meta, settings] = readTakeDocument(Recording {take});
        const SourceMedia media = SourceMedia::load(Recording {take}, meta, false, false);
        const BaseComposition base = wholeTake(media);
        for (CameraShape shape : allCases<CameraShape>())
            for (bool border : {false, true}) {
                settings.camera.layout = CameraLayout::bottomRight;
                settings.camera.shape = shape;
                settings.camera.border = border;
                const std::string name =
                    "shape-" + std::string(rawValue(shape)) + (border ? "-border" : "") + ".png";
                FrameGrab grab(base, settings, {time});
                writePng(*grab.next(), out / name);
                say("shapecheck: wrote " + name);
            }
    });
}

void verticalCheck(const std::filesystem::path& take, const std::filesystem::path& out, const Completion& done)
{
    guarded("verticalcheck", done, [&] {
        auto [meta, settings] = readTakeDocument(Recording {take});
        settings.aspect = OutputAspect::vertical;
        const SourceMedia media = SourceMedia::load(Recording {take}, meta, false, false);
        const BaseComposition base = wholeTake(media);
        struct Pass {
            bool follow;
            std::vector<double> times;
        };
        for (const Pass& pass : {Pass {true, {20, 45, 75, 110, 150}}, Pass {false, {75}}}) {
            EditSettings document = settings;
            document.smartVertical = pass.follow;
            FrameGrab grab(base, document, pass.times);
            for (double t : pass.times) {
                const std::string name = std::string("vertical-") + (pass.follow ? "on" : "off") + "-"
                    + std::to_string(static_cast<long long>(t)) + ".png";
                writePng(*grab.next(), out / name);
                say("verticalcheck: wrote " + name);
            }
        }

        const auto pointer = media.pointer ? media.pointer : PointerData::make(meta);
        std::vector<ZoomSegment> zooms;
        for (const ZoomSegment& z : settings.zooms)
            zooms.push_back(withFocusPath(z, pointer, settings.zoomRamp));
        std::stable_sort(zooms.begin(), zooms.end(),
                         [](const ZoomSegment& a, const ZoomSegment& b) { return a.start < b.start; });
        settings.zooms = zooms;
        settings.smartVertical = true;
        const CameraLayout layout = media.cameraVideo ? settings.camera.layout : CameraLayout::hidden;
        const SizeD outSize {1080, 1920};
        const SizeD screenSize {media.screenSize.width, media.screenSize.height};
        const FrameLayout frame = FrameLayout::base(settings, layout, outSize, screenSize);
        if (!frame.screenRect) {
            say("verticalcheck: no screen");
            return;
        }
        const RectD card = *frame.screenRect;
        say("verticalcheck: card " + rectText(card) + " camera "
            + (frame.cameraRect ? rectText(*frame.cameraRect) : std::string("none")));

        const auto steps = static_cast<long long>(media.duration * 60);
        int measured = 0;
        double sum = 0, largest = 0, previous = 0, largestChange = 0;
        RectD previousCrop;
        for (long long i = 0; i < steps; ++i) {
            const double t = static_cast<double>(i) / 60;
            const ZoomState z = zoomState(t, zooms, settings.zoomRamp);
            const RectD crop = screenCrop(screenSize, card, z, pointer->panPosition(t));
            if (i == 0) {
                previousCrop = crop;
                continue;
            }
            const double d = std::hypot(crop.midX() - previousCrop.midX(), crop.midY() - previousCrop.midY());
            const double v = d * card.w / crop.w;
            ++measured;
            largest = std::max(largest, v);
            if (v > 25 && z.presence == 0)
                say("verticalcheck: jump " + fixed(v, 1) + " px at " + fixed(t, 3) + " s (zoom " + fixed(z.scale, 2)
                    + ", presence " + fixed(z.presence, 2) + ")");
            sum += v;
            largestChange = std::max(largestChange, std::abs(v - previous));
            previous = v;
            previousCrop = crop;
        }
        say("verticalcheck: pan per frame avg " + fixed(sum / std::max(measured, 1), 2) + " px, max "
            + fixed(largest, 2) + " px, max change " + fixed(largestChange, 2) + " px");
    });
}

void verticalClip(const std::filesystem::path& take, const std::filesystem::path& out, double start, double length,
                  const Completion& done)
{
    guarded("verticalclip", done, [&] {
        PreparedStretch prepared = prepareStretch(Recording {take}, length, start);
        prepared.settings.aspect = OutputAspect::vertical;
        prepared.settings.exportHeight = 1080;
        for (bool follow : {true, false}) {
            EditSettings clip = prepared.settings;
            clip.smartVertical = follow;
            const std::string name = std::string("vertical-") + (follow ? "on" : "off") + ".mp4";
            CompositionBuilder::exportMP4(prepared.base, clip, out / name, std::nullopt, [](double) {});
            say("verticalclip: wrote " + name);
        }
    });
}

} // namespace quorbel::Bench
