#pragma once
// The animated effect drawn at each click: an expanding ring ("ripple") or a
// growing disc ("circle"), quantised to 49 frames so every click of a take
// shares the same few bitmaps.

#include "model/look_settings.h"

#include <QImage>

#include <optional>

namespace quorbel {

inline constexpr double kClickDuration = 0.6;
inline constexpr int kClickLastStep = 48;

// A click at `clickTime` shows while clickTime ≤ time ≤ clickTime + 0.6.
bool clickActive(double time, double clickTime);
// The animation step 0…48 at `elapsed` seconds after the click (rounded, halves
// away from zero, then clamped).
int clickStep(double elapsed);
// The effect's base radius R in pixels, for the click size setting and the
// screen picture's unit (0.028 × its height).
inline double clickBaseRadius(double clickSize, double unit) { return clickSize * unit * 1.3; }
// The side of the square bitmap of an effect of base radius R: ⌈2.6 R + 8⌉.
double clickCanvasSide(double radius);

// One frame of the effect: an N × N bitmap with the circle at its centre, in the
// colour's red, green and blue (its alpha is not used). None for `none`, when
// N < 5, when the radius is not finite or too large, or when the bitmap cannot
// be made.
std::optional<QImage> makeClickFrame(ClickStyle style, int step, double radius, const RGBA& colour);

} // namespace quorbel
