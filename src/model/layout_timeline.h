#pragma once
// Per-frame questions about the camera bubble, answered from the edit document
// and a source time: which layout section applies and how fully, how big the
// bubble is (zoom shrink and spotlights), the slow push-in of a camera-only
// section, and whether smart vertical framing is in force. Read-only, no state,
// no allocation.

#include "model/edit_settings.h"

#include <optional>

namespace quorbel {

namespace layout_timeline {
inline constexpr double maxRamp = 0.45;        // ease of sections and spotlights, seconds
inline constexpr double neighbourGap = 0.05;   // records whose ends lie this close touch
inline constexpr double startSlack = 0.01;     // a record starting this close to the start does not ease in
inline constexpr double shrinkAtScale = 1.6;   // the bubble is smallest from this zoom on
inline constexpr double shrinkAmount = 0.35;   // ... at 65 % of its size
inline constexpr double maxPushIn = 1.08;
} // namespace layout_timeline

// The layout section in force at t: its kind, how fully its layout applies
// (0..1), and the kind it blends from while easing in after a touching section
// (absent: it blends with the document's own camera layout).
struct SectionState {
    SectionKind kind = SectionKind::split;
    double weight = 0;
    std::optional<SectionKind> from;
    bool operator==(const SectionState&) const = default;
};

// The camera layout a section kind stands for.
CameraLayout cameraLayout(SectionKind kind);

// The covering section (start ≤ t < end) with the largest weight, the first in
// document order on equal weights; none when no section covers t.
std::optional<SectionState> section(const EditSettings& settings, double t);

// The camera bubble's size at t, in the unit of the camera settings' size:
// shrunk while zoomed in (when the document asks for it), grown towards the
// spotlight size inside a spotlight.
double cameraSize(const EditSettings& settings, double t);

// Magnification of the camera picture at t: rises along a smoothstep from 1 to
// 1.08 over the first camera-only section covering t, else 1.
double cameraPushIn(const EditSettings& settings, double t);

// Smart vertical framing is on, the output is 9:16 and zooms are not drawn as a lens.
bool smartVerticalActive(const EditSettings& settings);

} // namespace quorbel
