#include "model/layout_timeline.h"

#include "model/easing.h"
#include "model/zoom_state.h"

#include <algorithm>
#include <cmath>

namespace quorbel {

namespace lt = layout_timeline;

CameraLayout cameraLayout(SectionKind kind)
{
    switch (kind) {
    case SectionKind::cameraOnly:
        return CameraLayout::cameraOnly;
    case SectionKind::split:
        return CameraLayout::sideBySide;
    case SectionKind::screenOnly:
        return CameraLayout::hidden;
    }
    return CameraLayout::hidden;
}

std::optional<SectionState> section(const EditSettings& settings, double t)
{
    const auto& sections = settings.sections;
    std::optional<SectionState> best;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const LayoutSection& s = sections[i];
        if (!(s.start <= t && t < s.end))
            continue;
        const LayoutSection* previous = nullptr;
        bool hasNext = false;
        for (std::size_t j = 0; j < sections.size(); ++j) {
            if (j == i)
                continue;
            if (!previous && std::abs(sections[j].end - s.start) < lt::neighbourGap)
                previous = &sections[j];
            if (std::abs(sections[j].start - s.end) < lt::neighbourGap)
                hasNext = true;
        }
        const double r = std::min((s.end - s.start) * 0.5, lt::maxRamp);
        const double timeIn = s.start <= settings.trimStart + lt::startSlack ? r : t - s.start;
        const double timeOut = hasNext ? r : s.end - t;
        const double div = r > 0.001 ? r : 0.001;
        const double win = smootherstep(timeIn / div);
        const double wout = smootherstep(timeOut / div);
        SectionState state {s.kind, std::min(win, wout), std::nullopt};
        if (previous && wout >= win)
            state.from = previous->kind;
        if (!best || state.weight > best->weight)
            best = state;
    }
    return best;
}

double cameraSize(const EditSettings& settings, double t)
{
    const double b = settings.camera.size;
    double c = b;
    if (settings.cameraShrinkOnZoom && !settings.zooms.empty()) {
        const double s = zoomState(t, settings.zooms, settings.zoomRamp).scale;
        const double f = unitClamp((s - 1) / (lt::shrinkAtScale - 1));
        c = b * (1 - lt::shrinkAmount * f);
    }
    double h = 0;
    for (const CameraMoment& m : settings.cameraMoments) {
        if (!(m.start <= t && t < m.end))
            continue;
        const double r = std::min((m.end - m.start) * 0.5, lt::maxRamp);
        const double timeIn = m.start <= lt::startSlack ? r : t - m.start;
        // A spotlight too short to have a ramp is at full size throughout.
        const double w = r > 0 ? smootherstep(std::min(m.end - t, timeIn) / r) : 1.0;
        h = std::max(h, w);
    }
    const double target = std::max(b, settings.spotlightSize);
    return c + h * (target - c);
}

double cameraPushIn(const EditSettings& settings, double t)
{
    for (const LayoutSection& s : settings.sections) {
        if (s.kind != SectionKind::cameraOnly || !(s.start <= t && t < s.end))
            continue;
        const double u = (t - s.start) / std::max(0.001, s.end - s.start);
        return 1 + (lt::maxPushIn - 1) * smoothstep(u);
    }
    return 1;
}

bool smartVerticalActive(const EditSettings& settings)
{
    return settings.smartVertical && settings.aspect == OutputAspect::vertical
        && settings.zoomStyle != ZoomStyle::lens;
}

} // namespace quorbel
