#pragma once
// The lens of the lens zoom style: a round magnifying glass over the picture,
// with a soft shadow under it, a bright rim and a faint colour fringe towards
// its edge, computed per pixel in one pass.

#include "render/canvas.h"

#include <QPointF>
#include <QRect>

#include <span>
#include <vector>

namespace quorbel {

// The lens of one instant, in the underlying picture's y-up pixels.
struct LensState {
    QPointF center;
    double radius = 0;
    double mag = 1; // at least 1
    bool operator==(const LensState&) const = default;
};

// The per-pixel lens function. Made once per process (`shared()`), read-only
// afterwards, so every renderer and thread uses the same one.
class LensKernel {
public:
    static const LensKernel& shared();
    // True once `shared()` has made the kernel.
    static bool exists();

    // Standard normal distribution function in the kernel's approximation,
    // 0.5 (1 + tanh(0.7978845608 (z + 0.044715 z³))), z clamped to −6…6.
    static double phi(double z);
    // The same through the kernel's table (what the per-pixel loop uses).
    float phiFast(float z) const;
    // phiFast's table: phi at −6 + 12 i / 16384 for i = 0 … 16385.
    const float* phiTable() const { return phiTable_.data(); }

private:
    LensKernel();
    std::vector<float> phiTable_;
};

// The lens layer's extent: the lens's bounding square expanded to whole pixels,
// clipped to the picture, grown by 0.08 m for the shadow and clipped again.
// Empty when the state is not finite or misses the picture.
QRect lensExtent(const LensState& state, const QRect& picture, double m);

// The part of the picture the layer reads for output pixels `area`: the area
// scaled about the centre by 1 / mag and by (1 + 1.06 (mag − 1)) / mag, united,
// grown by 2 pixels and clipped to the picture.
QRect lensRegionOfInterest(const LensState& state, const QRect& area, const QRect& picture);

// Adds `weight` × the lens layer of `state` to `acc`, a premultiplied float
// BGRA buffer (0…1, 4 floats a pixel, rows top first) over `accArea` (y-up).
// `source` holds the underlying picture, whose extent is `picture`, at least
// over the region of interest; samples outside it read as transparent. m is
// the picture's shorter side.
void accumulateLensLayer(const Canvas& source, const QRect& picture, const LensState& state, double m, float weight,
                         float* acc, const QRect& accArea);

// The same for several states at once, each weighted by `weight`.
void accumulateLensLayers(const Canvas& source, const QRect& picture, std::span<const LensState> states, double m,
                          float weight, float* acc, const QRect& accArea);

// Composites a float buffer made by accumulateLensLayer over dst.
void compositeFloatOver(const Canvas& dst, const float* acc, const QRect& accArea);

} // namespace quorbel
