#include "render/lens.h"

#include "platform/av/cpu_features.h"
#include "platform/av/parallel_rows.h"
#include "render/lens_kernels.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace quorbel {

namespace {

// phi through its table: linear between the steps, the ends held outside −6…6.
inline float phiFromTable(const float* table, float z)
{
    if (!(z > -6.0f))
        return table[0];
    if (z >= 6.0f)
        return table[kPhiSteps];
    const float f = (z + 6.0f) * (kPhiSteps / 12.0f);
    const int i = std::min(int(f), kPhiSteps - 1);
    const float w = f - float(i);
    return table[i] * (1 - w) + table[i + 1] * w;
}

// The squared distance from the shadow's centre past which the shadow's
// alpha, shadowK × phi((radius − distance) / sigma) with phi read from the
// table, stays below the 1e-4 that is drawn. The table rises, so a point that
// reads it three steps or more below the first step reaching 1e-4 reads less;
// the 0.01 of z left over covers the rounding of the point's z. Infinite when
// the shadow has no soft edge or reaches 1e-4 everywhere.
float shadowQuietDistance2(const float* table, float shadowK, double radius, double sigma)
{
    if (!(sigma > 0))
        return std::numeric_limits<float>::infinity();
    int k = 0;
    while (k <= kPhiSteps && !(shadowK * table[k] >= 1e-4f))
        ++k;
    const double z = (k - 3) * (12.0 / kPhiSteps) - 6.0 - 0.01;
    const double distance = radius - z * sigma;
    return distance > 0 && z > -6 ? float(distance * distance) : std::numeric_limits<float>::infinity();
}

bool finiteState(const LensState& s)
{
    return std::isfinite(s.center.x()) && std::isfinite(s.center.y()) && std::isfinite(s.radius)
        && std::isfinite(s.mag) && s.radius > 0 && std::abs(s.center.x()) < 1e7 && std::abs(s.center.y()) < 1e7
        && s.radius < 1e7;
}

QRect outward(double x0, double y0, double x1, double y1)
{
    const int ix0 = int(std::floor(x0)), iy0 = int(std::floor(y0));
    const int ix1 = int(std::ceil(x1)), iy1 = int(std::ceil(y1));
    if (ix1 <= ix0 || iy1 <= iy0)
        return {};
    return QRect(ix0, iy0, ix1 - ix0, iy1 - iy0);
}

} // namespace

LensKernel::LensKernel()
{
    phiTable_.resize(kPhiSteps + 2);
    for (int i = 0; i <= kPhiSteps + 1; ++i)
        phiTable_[std::size_t(i)] = float(phi(-6.0 + 12.0 * i / kPhiSteps));
}

namespace {
std::atomic<bool> g_kernelMade {false};
}

const LensKernel& LensKernel::shared()
{
    static const LensKernel kernel = [] {
        LensKernel k;
        g_kernelMade.store(true);
        return k;
    }();
    return kernel;
}

bool LensKernel::exists() { return g_kernelMade.load(); }

double LensKernel::phi(double z)
{
    if (std::isnan(z))
        return 0.5;
    z = std::clamp(z, -6.0, 6.0);
    return 0.5 * (1 + std::tanh(0.7978845608 * (z + 0.044715 * z * z * z)));
}

float LensKernel::phiFast(float z) const { return phiFromTable(phiTable_.data(), z); }

QRect lensExtent(const LensState& s, const QRect& picture, double m)
{
    if (!finiteState(s) || !std::isfinite(m) || picture.isEmpty())
        return {};
    const QRect square = outward(s.center.x() - s.radius, s.center.y() - s.radius, s.center.x() + s.radius,
                                 s.center.y() + s.radius)
                             .intersected(picture);
    if (square.isEmpty())
        return {};
    const double g = 0.08 * m;
    return outward(square.x() - g, square.y() - g, square.x() + square.width() + g, square.y() + square.height() + g)
        .intersected(picture);
}

QRect lensRegionOfInterest(const LensState& s, const QRect& area, const QRect& picture)
{
    if (!finiteState(s) || area.isEmpty())
        return {};
    const double mag = std::max(1.0, s.mag);
    auto scaled = [&](double f) {
        const double cx = s.center.x(), cy = s.center.y();
        return std::array<double, 4> {cx + (area.x() - cx) * f, cy + (area.y() - cy) * f,
                                      cx + (area.x() + area.width() - cx) * f, cy + (area.y() + area.height() - cy) * f};
    };
    const auto a = scaled(1 / mag);
    const auto b = scaled((1 + (1 + kLensFringe) * (mag - 1)) / mag);
    return outward(std::min(a[0], b[0]) - 2, std::min(a[1], b[1]) - 2, std::max(a[2], b[2]) + 2,
                   std::max(a[3], b[3]) + 2)
        .intersected(picture);
}

namespace {

struct Pair {
    float c, a;
};

// Bilinear read of one colour channel and alpha at a y-up point of the
// source, transparent outside it: Shift picks the channel (0 blue, 8 green,
// 16 red). Both channels go through one fixed-point sum, 16 bits a lane.
template <int Shift>
[[gnu::always_inline]] inline Pair sampleTwo(const Canvas& src, float px, float py)
{
    const float u = px - float(src.x0) - 0.5f, v = py - float(src.y0) - 0.5f;
    if (!(u >= -1 && u < float(src.width) && v >= -1 && v < float(src.height)))
        return {0, 0};
    // u, v ≥ −1 here, so truncation after adding 1 is the floor.
    const int i0 = int(u + 1.0f) - 1, j0 = int(v + 1.0f) - 1;
    const std::uint32_t wx = std::uint32_t((u - float(i0)) * 256.0f + 0.5f), wx0 = 256 - wx;
    const std::uint32_t wy = std::uint32_t((v - float(j0)) * 256.0f + 0.5f), wy0 = 256 - wy;
    auto rowOf = [&](int j) {
        return reinterpret_cast<const std::uint32_t*>(src.data + qsizetype(src.height - 1 - j) * src.stride);
    };
    std::uint32_t p00, p01, p10, p11;
    if (i0 >= 0 && j0 >= 0 && i0 + 1 < src.width && j0 + 1 < src.height) {
        const std::uint32_t* r0 = rowOf(j0);
        const std::uint32_t* r1 = rowOf(j0 + 1);
        p00 = r0[i0];
        p01 = r0[i0 + 1];
        p10 = r1[i0];
        p11 = r1[i0 + 1];
    } else {
        auto at = [&](int i, int j) -> std::uint32_t {
            return (i < 0 || j < 0 || i >= src.width || j >= src.height) ? 0u : rowOf(j)[i];
        };
        p00 = at(i0, j0);
        p01 = at(i0 + 1, j0);
        p10 = at(i0, j0 + 1);
        p11 = at(i0 + 1, j0 + 1);
    }
    // The channel in the low lane, alpha in the high one.
    auto lanes = [](std::uint32_t p) -> std::uint32_t {
        if constexpr (Shift == 8)
            return (p >> 8) & 0xff00ffu; // green, and alpha two bytes up
        else
            return ((p >> Shift) & 0xffu) | ((p >> 8) & 0xff0000u);
    };
    const std::uint32_t top = lanes(p00) * wx0 + lanes(p01) * wx;
    const std::uint32_t bot = lanes(p10) * wx0 + lanes(p11) * wx;
    constexpr float norm = 1.0f / (255.0f * 65536.0f);
    return {float((top & 0xffff) * wy0 + (bot & 0xffff) * wy) * norm, float((top >> 16) * wy0 + (bot >> 16) * wy) * norm};
}

// The shadow's alpha at one pixel of row `sdy2` (the squared distance to the
// shadow's centre row).
[[gnu::always_inline]] inline float shadowAlpha(const LensLayer& L, const float* phiTable, float px, float sdy2)
{
    const float sdx = px - L.cx;
    if (!L.sigmaPositive)
        return sdx * sdx + sdy2 < L.r2 ? 0.35f : 0.0f;
    const float ds = std::sqrt(sdx * sdx + sdy2);
    return L.shadowK * phiFromTable(phiTable, (L.radius - ds) * L.invSigma);
}

// Adds one row of one layer to `row` (the float buffer's row for Y).
void addLayerRow(const Canvas& src, const LensLayer& L, const float* phiTable, int Y, float weight, float* row,
                 int accX0)
{
    const float py = float(Y) + 0.5f;
    const float dy = py - L.cy, dy2 = dy * dy;
    const float sdy = py - L.scy, sdy2 = sdy * sdy;
    constexpr float fringe = float(kLensFringe);
    for (int X = L.left; X <= L.right; ++X) {
        const float px = float(X) + 0.5f;
        const float dx = px - L.cx;
        const float d2 = dx * dx + dy2;
        float ob = 0, og = 0, orr = 0, oa = 0;
        if (d2 < L.r2) {
            // Inside the glass. The magnification falls with the fourth power
            // of the distance: (d² / R²)² needs no square root.
            const float q = std::min(d2 * L.invR2, 1.0f);
            const float k = L.mag1 * q * q;
            const float fg = (1 + k) * L.invMag;
            const float fr = (1 + (1 + fringe) * k) * L.invMag, fb = (1 + (1 - fringe) * k) * L.invMag;
            const Pair red = sampleTwo<16>(src, L.cx + dx * fr, L.cy + dy * fr);
            const Pair green = sampleTwo<8>(src, L.cx + dx * fg, L.cy + dy * fg);
            const Pair blue = sampleTwo<0>(src, L.cx + dx * fb, L.cy + dy * fb);
            float mask = 1, rimA = 0;
            if (d2 > L.rimInner2) {
                // Near the edge: the rim brightens and the last 1.5 pixels fade out.
                const float dist = std::sqrt(d2);
                mask = std::clamp((L.radius - dist) * (1.0f / 1.5f), 0.0f, 1.0f);
                rimA = 0.45f * std::clamp((dist - L.rimInner) / L.rimSoft, 0.0f, 1.0f) * mask;
            }
            const float bodyA = std::max({red.a, green.a, blue.a}) * mask;
            // The shadow shows only where the glass is not opaque.
            const float under = bodyA < 1.0f ? shadowAlpha(L, phiTable, px, sdy2) * (1 - bodyA) : 0.0f;
            const float keep = 1 - rimA;
            ob = rimA + blue.c * mask * keep;
            og = rimA + green.c * mask * keep;
            orr = rimA + red.c * mask * keep;
            oa = rimA + (bodyA + under) * keep;
        } else {
            const float sa = shadowAlpha(L, phiTable, px, sdy2);
            if (sa < 1e-4f)
                continue;
            oa = sa;
        }
        float* o = row + std::size_t(X - accX0) * 4;
        o[0] += ob * weight;
        o[1] += og * weight;
        o[2] += orr * weight;
        o[3] += oa * weight;
    }
}

} // namespace

void addLensRowPlain(const Canvas& src, const LensLayer* layers, int count, const float* phiTable, int Y, float weight,
                     float* row, int accX0)
{
    for (int i = 0; i < count; ++i)
        if (Y >= layers[i].bottom && Y <= layers[i].top)
            addLayerRow(src, layers[i], phiTable, Y, weight, row, accX0);
}

void floatOverRowPlain(std::uint32_t* d, const float* s, int n)
{
    for (int i = 0; i < n; ++i, s += 4) {
        const float sa = std::clamp(s[3], 0.0f, 1.0f);
        if (sa <= 0 && s[0] <= 0 && s[1] <= 0 && s[2] <= 0)
            continue;
        std::uint32_t& p = d[i];
        const float k = 1 - sa;
        auto ch = [&](float v, int sh) {
            const float c = v * 255.0f + float((p >> sh) & 0xff) * k + 0.5f;
            return std::uint32_t(std::clamp(c, 0.0f, 255.0f));
        };
        p = ch(s[0], 0) | (ch(s[1], 8) << 8) | (ch(s[2], 16) << 16) | (ch(sa, 24) << 24);
    }
}

extern const LensKernels kLensAvx2; // lens_avx2.cpp, where built

namespace {
const LensKernels kLensPlain = {addLensRowPlain, floatOverRowPlain};
}

const LensKernels& plainLensKernels() { return kLensPlain; }

const LensKernels* avx2LensKernels() { return QUORBEL_AVX2_TABLE(kLensAvx2); }

const LensKernels& lensKernels()
{
    static const LensKernels& picked = av::pickKernels(kLensPlain, avx2LensKernels());
    return picked;
}

void accumulateLensLayers(const Canvas& src, const QRect& picture, std::span<const LensState> states, double m,
                          float weight, float* acc, const QRect& accArea)
{
    accumulateLensLayers(lensKernels(), src, picture, states, m, weight, acc, accArea);
}

void accumulateLensLayers(const LensKernels& k, const Canvas& src, const QRect& picture,
                          std::span<const LensState> states, double m, float weight, float* acc,
                          const QRect& accArea)
{
    if (!src.valid() || !acc || accArea.isEmpty() || !std::isfinite(m))
        return;
    const LensKernel& kernel = LensKernel::shared();
    std::vector<LensLayer> layers;
    QRect rowsSpan;
    for (const LensState& s : states) {
        if (!finiteState(s))
            continue;
        const QRect area = lensExtent(s, picture, m).intersected(accArea);
        if (area.isEmpty())
            continue;
        const double radius = s.radius, mag = std::max(1.0, s.mag);
        const double sigma = 0.02 * m;
        const double rimSoft = std::max(0.08 * radius, 6.0);
        const double shadowFade = sigma > 0 ? 1 - std::exp(-radius * radius / (2 * sigma * sigma)) : 1.0;
        const double rimInner = radius - rimSoft;
        LensLayer L;
        L.cx = float(s.center.x());
        L.cy = float(s.center.y());
        L.radius = float(radius);
        L.r2 = float(radius * radius);
        L.invR2 = float(1 / (radius * radius));
        L.mag1 = float(mag - 1);
        L.invMag = float(1 / mag);
        L.scy = float(s.center.y() - 0.012 * m); // the shadow sits a little lower
        L.sigmaPositive = sigma > 0;
        L.invSigma = sigma > 0 ? float(1 / sigma) : 0.0f;
        L.shadowK = float(0.35 * shadowFade);
        L.rimSoft = float(rimSoft);
        L.rimInner = float(rimInner);
        L.rimInner2 = rimInner > 0 ? float(rimInner * rimInner) : 0.0f;
        L.shadowQuiet2 = shadowQuietDistance2(kernel.phiTable(), L.shadowK, radius, sigma);
        L.left = area.x();
        L.right = area.right();
        L.bottom = area.y();
        L.top = area.bottom();
        layers.push_back(L);
        rowsSpan = rowsSpan.united(area);
    }
    if (layers.empty())
        return;
    const int accW = accArea.width();
    // Rows in parallel; every layer of a row in turn, so the row stays in cache.
    av::parallelRows(rowsSpan.y(), rowsSpan.bottom() + 1, [&](int ya, int yb) {
        for (int Y = ya; Y < yb; ++Y) {
            float* row = acc + std::size_t(accArea.y() + accArea.height() - 1 - Y) * std::size_t(accW) * 4;
            k.addRow(src, layers.data(), int(layers.size()), kernel.phiTable(), Y, weight, row, accArea.x());
        }
    });
}

void accumulateLensLayer(const Canvas& src, const QRect& picture, const LensState& s, double m, float weight,
                         float* acc, const QRect& accArea)
{
    accumulateLensLayers(src, picture, std::span(&s, 1), m, weight, acc, accArea);
}

void compositeFloatOver(const Canvas& dst, const float* acc, const QRect& accArea)
{
    compositeFloatOver(lensKernels(), dst, acc, accArea);
}

void compositeFloatOver(const LensKernels& k, const Canvas& dst, const float* acc, const QRect& accArea)
{
    if (!dst.valid() || !acc)
        return;
    const QRect area = accArea.intersected(dst.bounds());
    if (area.isEmpty())
        return;
    av::parallelRows(area.y(), area.bottom() + 1, [&](int ya, int yb) {
        for (int Y = ya; Y < yb; ++Y) {
            const float* row = acc + std::size_t(accArea.y() + accArea.height() - 1 - Y) * std::size_t(accArea.width()) * 4;
            k.overRow(dst.pixels(Y) + (area.x() - dst.x0), row + std::size_t(area.x() - accArea.x()) * 4, area.width());
        }
    });
}

} // namespace quorbel
