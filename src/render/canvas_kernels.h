#pragma once
// The canvas's pixel loops as one table of function pointers: the plain loops
// and the AVX2 ones (canvas_avx2.cpp) give the same bytes. The drawing
// functions of canvas.h run the table picked once per process; the overloads
// below take a table, so that both can be run side by side.
//
// Internal to render/. The pixel arithmetic at the bottom is shared by the
// plain and the vector files: it has internal linkage, so each file keeps the
// copy compiled for its own instruction set.

#include "render/canvas.h"

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

namespace quorbel {

// Sampling in fixed point, shared by the scaled drawings. A sample of an
// output pixel mixes two source pixels of each of two source rows; the mean
// of n such samples is taken per channel in integers and divided once.

// The two source pixels j, j + 1 of one output column (both inside the
// source row) and their weights: j's in the low half, j + 1's in the high
// half, each ≤ 4096 and together at most 4096.
struct PairTap {
    int j;
    std::int32_t w;
};

// One sample's two source rows for an output row and their weights (the
// first row's in the low half, the second's in the high half).
struct SampleRows {
    const std::uint32_t* r0;
    const std::uint32_t* r1;
    std::int32_t wy;
};

// How the pixels of one output line sample their source, as the kernels read
// it (made by LineSampler).
struct LinePlan {
    int samples = 0;
    int width = 0;    // output pixels of the line
    float scale = 0;  // from a channel's sum to its mean
    const PairTap* cols = nullptr; // `width` pairs per sample, one sample after the other
    // For kernels with `plansSteps`: eight output pixels a step, kPlanEntry
    // words per sample and step, and per step whether its pairs are gathered.
    const std::int32_t* steps = nullptr;
    const std::uint8_t* gathered = nullptr;
};

// A plan entry: how one sample reads one step of eight output pixels.
//   [0, 8)   pixels 0..3 as column pairs j, j + 1: vpermd indices into eight
//            source pixels loaded from the step's first column, which rides in
//            the bits above the low three (vpermd reads only those), or, for a
//            step whose pairs spread wider, columns 0..3 to gather from;
//   [8, 16)  the same for pixels 4..7;
//   [16, 24) the pairs' weights in the order of pixels 0 1 4 5 2 3 6 7, so
//            that each pair vector's weights are an in-lane broadcast.
inline constexpr int kPlanEntry = 24;
// Most samples a step plan serves: its 32-bit sums take up to 256 samples of
// < 2^23 per channel (with 8-bit vertical weights). More take the plain loop.
inline constexpr int kMaxStepSamples = 256;

struct CanvasKernels {
    // The mean of the plan's samples into `line` (its width rounded up to
    // eight pixels is written), or with `over` composited, source-over in
    // float before rounding, over the line's `width` pixels. Per channel each
    // source row mixes its two pixels with the 12-bit horizontal weights
    // (≤ 255 · 4096 < 2^20), drops 5 fractional bits so that both rows fit
    // signed 16 bits, and the two rows are weighted vertically; the sum over
    // the samples is scaled once.
    void (*averageLine)(const LinePlan& plan, const SampleRows* rows, bool over, std::uint32_t* line);
    bool plansSteps; // averageLine reads plan.steps
    // Integer source-over of n premultiplied pixels s on d.
    void (*overLine)(std::uint32_t* d, const std::uint32_t* s, int n);
    // Source-over of n pixels of `line` on d through coverage `cov`.
    void (*blendLine)(std::uint32_t* d, const std::uint32_t* line, const float* cov, int n);
    // Source-over of a colour on n pixels of d through coverage `cov`.
    void (*fillCovered)(std::uint32_t* d, const float* cov, int n, Premul colour);
};

// The table in use: the vector one when cpuHasAvx2(), else the plain one.
const CanvasKernels& canvasKernels();
const CanvasKernels& plainCanvasKernels();
// Null where no vector table is built; whether the processor runs it is the
// caller's to check.
const CanvasKernels* avx2CanvasKernels();

// The plain loops, which the vector ones end on for the pixels past their
// last whole step.
void averageLinePlain(const LinePlan& plan, const SampleRows* rows, bool over, std::uint32_t* line);
void overLinePlain(std::uint32_t* d, const std::uint32_t* s, int n);
void blendLinePlain(std::uint32_t* d, const std::uint32_t* line, const float* cov, int n);
void fillCoveredPlain(std::uint32_t* d, const float* cov, int n, Premul colour);

// canvas.h's drawings through a given table.
void compositeOver(const CanvasKernels& k, const Canvas& dst, const QImage& src, const AxisMap& map,
                   float opacity = 1.0f);
void fillRoundedRect(const CanvasKernels& k, const Canvas& dst, const QRectF& rect, double radius, Premul colour);
void compositeMasked(const CanvasKernels& k, const Canvas& dst, const Canvas& src, const QRect& area,
                     const RowCoverage& coverage);
void drawScaledAverage(const CanvasKernels& k, const Canvas& dst, const Canvas& src, const QRect& srcValid,
                       std::span<const AxisMap> maps, const QRect& area, const RowCoverage& coverage);

namespace {

// floor/ceil of a coordinate that is known finite, limited to a safe int range.
inline int floorInt(double v) { return int(std::clamp(std::floor(v), -1.0e8, 1.0e8)); }
inline int ceilInt(double v) { return int(std::clamp(std::ceil(v), -1.0e8, 1.0e8)); }

inline std::uint8_t toByte(float v)
{
    // v is 0..255 give or take rounding error; the clamp keeps NaN out as 0.
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255 : std::uint8_t(v + 0.5f);
}

inline std::uint32_t packPixel(float b, float g, float r, float a)
{
    return std::uint32_t(toByte(b)) | (std::uint32_t(toByte(g)) << 8) | (std::uint32_t(toByte(r)) << 16)
        | (std::uint32_t(toByte(a)) << 24);
}

// Source-over of a premultiplied pixel s (0..255 floats, already faded) on d.
inline std::uint32_t over(std::uint32_t d, float sb, float sg, float sr, float sa)
{
    const float k = 1.0f - sa * (1.0f / 255.0f);
    return packPixel(sb + float(d & 0xff) * k, sg + float((d >> 8) & 0xff) * k, sr + float((d >> 16) & 0xff) * k,
                     sa + float(d >> 24) * k);
}

// Integer source-over of an unfaded premultiplied pixel.
inline std::uint32_t overInt(std::uint32_t d, std::uint32_t s)
{
    const std::uint32_t sa = s >> 24;
    if (sa == 255)
        return s;
    if (s == 0)
        return d;
    const std::uint32_t k = 255 - sa;
    auto ch = [&](int shift) {
        const std::uint32_t v = ((d >> shift) & 0xff) * k + 128;
        return (((v + (v >> 8)) >> 8) + ((s >> shift) & 0xff)) & 0x1ff;
    };
    auto sat = [](std::uint32_t v) { return v > 255 ? 255u : v; };
    return sat(ch(0)) | (sat(ch(8)) << 8) | (sat(ch(16)) << 16) | (sat(ch(24)) << 24);
}

// The coverage blend: pixel p over d with coverage k, dst = p·k + d·(1 − p.a·k).
// Wholly covered pixels take the integer source-over.
inline void blendPixel(std::uint32_t& d, std::uint32_t p, float k)
{
    if (k <= 0)
        return;
    if (k >= 1) {
        d = overInt(d, p);
        return;
    }
    d = over(d, float(p & 0xff) * k, float((p >> 8) & 0xff) * k, float((p >> 16) & 0xff) * k, float(p >> 24) * k);
}

} // namespace

} // namespace quorbel
