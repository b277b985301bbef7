#pragma once
// The lens's per-pixel loop as a table: the plain loop and the AVX2 one
// (lens_avx2.cpp). They differ by less than one 8-bit level: the vector loop
// samples with float bilinear weights and fused multiply-adds where the plain
// one uses 1/256 steps. lens.h's functions run the table picked once per
// process; the overload below takes a table. Internal to render/.

#include "render/lens.h"

namespace quorbel {

inline constexpr double kLensFringe = 0.06;
inline constexpr int kPhiSteps = 1 << 14; // the phi table's steps over z in −6…6

// One layer's constants, in float, as the per-pixel loop reads them, and the
// pixels it covers (y-up, inclusive).
struct LensLayer {
    float cx, cy, radius, r2, invR2, mag1, invMag, scy, invSigma, shadowK, rimSoft, rimInner, rimInner2;
    // The squared distance from the shadow's centre beyond which its alpha
    // stays below the 1e-4 that is drawn (with a margin for rounding).
    float shadowQuiet2;
    bool sigmaPositive;
    int left, right, bottom, top;
};

struct LensKernels {
    // Adds `weight` × row Y of each of the `count` layers that reach it to
    // `row`, the float BGRA buffer's row for Y, whose first pixel is column
    // accX0. `phiTable` is the kernel's (LensKernel::phiTable()).
    void (*addRow)(const Canvas& src, const LensLayer* layers, int count, const float* phiTable, int Y, float weight,
                   float* row, int accX0);
    // Source-over of n float BGRA pixels (premultiplied, 0…1) on d, rounded
    // to bytes; pixels with nothing to add are left as they are.
    void (*overRow)(std::uint32_t* d, const float* s, int n);
};

const LensKernels& lensKernels();
const LensKernels& plainLensKernels();
// Null where no vector table is built.
const LensKernels* avx2LensKernels();

void addLensRowPlain(const Canvas& src, const LensLayer* layers, int count, const float* phiTable, int Y, float weight,
                     float* row, int accX0);
void floatOverRowPlain(std::uint32_t* d, const float* s, int n);

void compositeFloatOver(const LensKernels& k, const Canvas& dst, const float* acc, const QRect& accArea);

void accumulateLensLayers(const LensKernels& k, const Canvas& source, const QRect& picture,
                          std::span<const LensState> states, double m, float weight, float* acc,
                          const QRect& accArea);

} // namespace quorbel
