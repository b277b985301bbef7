#pragma once
// The shutter of the zoom's motion blur: when a zoom, a pan or the lens moves,
// the picture is sampled at several instants across an open-shutter interval
// around the frame's time and the samples are averaged. These are the timing
// and counting rules; drawing the samples is the frame renderer's.

#include "model/geometry.h"
#include "model/zoom_state.h"
#include "render/lens.h"

#include <optional>

namespace quorbel {

// Frames no longer than this are export frames (60 a second), with higher caps.
inline constexpr double kExportFrameLimit = 1.0 / 45.0;

// The open interval [t0, t1] of length s = frameDuration × clamp(motionBlur, 0, 1)
// centred on the frame's time.
struct Shutter {
    double t0 = 0;
    double t1 = 0;
    double s = 0;
    bool open() const { return s > 0; }
    // Instant of sample i of n: t0 + s (i + 0.5) / n.
    double sampleTime(int i, int n) const { return t0 + s * (i + 0.5) / n; }
};
Shutter shutterAt(double time, double frameDuration, double motionBlur);

// How far the screen picture's corners move on the output between crops c0 and
// c1 of a picture of `screen` size placed onto `rect` (the largest corner
// distance, capped at the rectangle's longer side; 0 when not a number).
double cropMovement(SizeD screen, RectD rect, RectD c0, RectD c1);
// Samples for a crop movement d: 1 when d ≤ 1 pixel, else ⌊d / 3⌋ + 1 within
// 3…cap, the cap 16 for export frames and 8 for previews.
int screenSampleCount(double d, double frameDuration);

// The lens of zoom state z on the screen card `rect`, m the output's shorter
// side and lensSize the document's lens radius fraction; none while the zoom's
// presence is 0.005 or less.
std::optional<LensState> lensStateAt(const ZoomState& z, RectD rect, double m, double lensSize);
// The back-out ease of the lens's opening: 1 + 2.4 (a − 1)³ + 1.4 (a − 1)².
double lensOpenEase(double a);
// How far the lens moves between two active states, in pixels of glass.
double lensMovement(const LensState& a, const LensState& b);
// Lens samples for a movement μ: 1 when μ ≤ 1.5, else ⌊0.25 μ⌋ + 1 within
// 3…cap, the cap 12 for export frames and 6 for previews.
int lensSampleCount(double mu, double frameDuration);

} // namespace quorbel
