#pragma once
// Where a zoom looks. A zoom that follows the pointer gets a focus path before
// rendering: centre positions 20 times a second from a critically damped spring
// chasing the lightly smoothed pointer, with a dead zone and a speed limit (or,
// for takes with clicks but no pointer samples, a glide from click to click).

#include "model/geometry.h"
#include "model/pointer_data.h"
#include "model/timeline_records.h"

namespace quorbel {

namespace focus_path {
inline constexpr double step = 0.05;          // seconds between path samples
inline constexpr double stiffness = 60;       // spring, per second squared
inline constexpr double maxSpeed = 0.95;      // fractions of the picture per second
inline constexpr double deadZoneAtScale1 = 0.25;
inline constexpr double glideLead = 0.6;      // a glide reaches a click when it happens
inline constexpr double clickLeadIn = 0.3;    // clicks this long before the zoom still count
inline constexpr double focusMin = 0.02;      // focus(at:) keeps the centre this far inside
inline constexpr double focusMax = 0.98;
// A damaged document (a zoom or ramp far beyond the take) must not make a path
// without bound: the path window is kept within the pointer data's own time
// range widened by this margin and the ramp, and never holds more samples than
// a day at 20 per second.
inline constexpr double takeMargin = 60;
inline constexpr std::size_t maxSamples = 24 * 3600 * 20;
// All the paths of one document together: 4 million samples are 96 MB. An hour
// of take followed by 50 zooms stays within it untouched; beyond it every path
// keeps an evenly spaced share of its samples.
inline constexpr std::size_t maxTotalSamples = 4'000'000;
} // namespace focus_path

// A scale that is not a positive finite number counts as 1 wherever it is used;
// the stored value stays as it is.
double effectiveScale(double scale);

// A copy of `segment` whose path is recomputed: absent when there is no pointer
// data, the zoom does not follow the pointer, or no sample could be made.
// `ramp` is the edit document's zoom ramp in seconds.
ZoomSegment withFocusPath(const ZoomSegment& segment, const PointerData* pointer, double ramp);
inline ZoomSegment withFocusPath(const ZoomSegment& segment, const PointerDataPtr& pointer, double ramp)
{
    return withFocusPath(segment, pointer.get(), ramp);
}

// The pieces of withFocusPaths, for a caller that keeps paths between calls:
// the number of samples withFocusPath gives the segment's path (0 when it gets
// none), the stride every path of a document keeps when its paths hold
// `total` samples in all (1 within the bound), and the path made with that
// stride (one sample in `stride`, and always the last).
std::size_t focusPathLength(const ZoomSegment& segment, const PointerData* pointer, double ramp);
std::size_t focusPathStride(std::size_t total);
ZoomSegment withFocusPath(const ZoomSegment& segment, const PointerData* pointer, double ramp, std::size_t stride);

// withFocusPath for every segment, in the same order, with all the paths
// together holding at most focus_path::maxTotalSamples samples (plus each
// path's last): a document with many long zooms keeps every n-th sample.
std::vector<ZoomSegment> withFocusPaths(const std::vector<ZoomSegment>& segments, const PointerData* pointer,
                                        double ramp);

// The zoom centre at source time t, fractions of the screen picture (y from
// the top). Along the path (t clamped into it) each coordinate is limited to
// 0.02..0.98; without a path the stored centre is returned as stored, except
// that a coordinate that is not finite counts as 0.5. No allocation.
PointD focus(const ZoomSegment& segment, double t);

} // namespace quorbel
