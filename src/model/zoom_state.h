#pragma once
// The zoom at one instant, from the edit document's zoom segments. Lives with
// the model because the camera-size rule reads it; media code reaches it, with
// the screen crop, through media/screen_crop.h.

#include "model/timeline_records.h"

#include <span>

namespace quorbel {

struct ZoomState {
    double scale = 1;    // magnification, 1 = none
    double x = 0.5;      // focus, fraction of the picture's width
    double y = 0.5;      // focus, fraction of its height from the top
    double presence = 0; // eased progress of the zoom, 0 (out) to 1 (fully in)
    bool operator==(const ZoomState&) const = default;
};

// Ramps shorter than this are used as this long, seconds.
inline constexpr double minZoomRamp = 0.1;

// The zoom at time t (the segments' timeline) for segments in any order, with
// `ramp` the ease time in seconds. Never fails, changes nothing, and allocates
// only for a list of more than 64 segments that is out of order. A segment whose
// start or end is not a finite number takes no part; a stored scale that is not
// a positive finite number counts as 1.
ZoomState zoomState(double t, std::span<const ZoomSegment> zooms, double ramp);

} // namespace quorbel
