#include "selfcheck/camera_probes.h"

#include "editor/model/editor_model.h"
#include "model/layout_timeline.h"
#include "selfcheck/bench_exports.h"
#include "selfcheck/bench_output.h"
#include "selfcheck/frame_grab.h"


namespace quorbel::Bench {

namespace {

std::string moments(const std::vector<CameraMoment>& list)
{
    std::string out;
    for (const CameraMoment& m : list)
        out += (out.empty() ? "" : ", ") + fixed(m.start, 2) + "\u2013" + fixed(m.end, 2);
    return out;
}

// The pointer rests at the centre from 1 s to 4.5 s and moves before and after.
RecordingMeta scriptedPointer()
{
    RecordingMeta meta;
    for (int k = 0;; ++k) {
        const double t = k * 0.25;
        if (!(t < 6))
            break;
        meta.cursor.push_back({t, t >= 1 && t < 4.5 ? 0.5 : 0.2 + 0.05 * t, 0.5});
    }
    return meta;
}

} // namespace

void spotlightProbe(const BaseComposition& base, const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    EditSettings document;
    ZoomSegment zoom;
    zoom.start = 0.3;
    zoom.end = 2.2;
    zoom.scale = 2.0;
    zoom.centerX = zoom.centerY = 0.5;
    zoom.followCursor = true;
    document.zooms = {zoom};
    document.cameraShrinkOnZoom = true;
    CameraMoment first, second;
    first.start = 0, first.end = 1;
    second.start = 3, second.end = 4.7;
    document.cameraMoments = {first, second};

    const std::vector<double> times = {0.0, 0.05, 1.5, 2.6, 3.2, 4.0};
    FrameGrab grab(base, document, times);
    for (double t : times) {
        say("t=" + fixed(t, 2) + " bubble size " + fixed(cameraSize(document, t), 3));
        writePng(*grab.next(), folder / ("spot-" + shortestDecimal(t) + ".png"));
    }

    const RecordingMeta meta = scriptedPointer();
    say("auto spotlights: " + moments(EditorModel::spotlightMoments(meta, std::nullopt, {}, 6)));
    Transcript transcript;
    transcript.words = {{0, "hello", 1.8, 2.2}, {1, "there", 2.3, 3.4}};
    say("with transcript: " + moments(EditorModel::spotlightMoments(meta, transcript, {}, 6)));
}

void sectionProbe(const BaseComposition& base, const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const std::vector<double> times = {0.0, 1.0, 1.4, 2.0, 2.6, 3.3, 4.0, 4.6};
    for (CameraLayout layout : {CameraLayout::bottomRight, CameraLayout::sideBySide}) {
        EditSettings document;
        document.camera.layout = layout;
        document.autoSpotlight = false;
        LayoutSection cameraOnly, screenOnly;
        cameraOnly.start = 0, cameraOnly.end = 1.6, cameraOnly.kind = SectionKind::cameraOnly;
        screenOnly.start = 2.4, screenOnly.end = 4.2, screenOnly.kind = SectionKind::screenOnly;
        document.sections = {cameraOnly, screenOnly};
        const std::string name(rawValue(layout));
        FrameGrab grab(base, document, times);
        for (double t : times) {
            const auto state = section(document, t);
            say(name + " t=" + fixed(t, 2) + " " + (state ? std::string(rawValue(state->kind)) : "both") + " "
                + fixed(state ? state->weight : 0, 2));
            writePng(*grab.next(), folder / (name + "-" + shortestDecimal(t) + ".png"));
        }
    }
}

} // namespace quorbel::Bench
