#include "render/lens.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace quorbel {

namespace {

constexpr double kFringe = 0.06;
constexpr int kPhiSteps = 1 << 14; // over z in −6…6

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

float LensKernel::phiFast(float z) const
{
    if (!(z > -6.0f))
        return phiTable_.front();
    if (z >= 6.0f)
        return phiTable_[kPhiSteps];
    const float f = (z + 6.0f) * (kPhiSteps / 12.0f);
    const int i = std::min(int(f), kPhiSteps - 1);
    const float w = f - float(i);
    return phiTable_[std::size_t(i)] * (1 - w) + phiTable_[std::size_t(i) + 1] * w;
}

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
    const auto b = scaled((1 + (1 + kFringe) * (mag - 1)) / mag);
    return outward(std::min(a[0], b[0]) - 2, std::min(a[1], b[1]) - 2, std::max(a[2], b[2]) + 2,
                   std::max(a[3], b[3]) + 2)
        .intersected(picture);
}

namespace {

// One layer's constants, in float, as the per-pixel loop reads them.
struct LayerConsts {
    float cx, cy, radius, r2, invR2, mag1, invMag, scy, invSigma, shadowK, rimSoft, rimInner, rimInner2, edge2;
    bool sigmaPositive;
    QRect area;
};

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
[[gnu::always_inline]] inline float shadowAlpha(const LayerConsts& L, const LensKernel& kernel, float px, float sdy2)
{
    const float sdx = px - L.cx;
    if (!L.sigmaPositive)
        return sdx * sdx + sdy2 < L.r2 ? 0.35f : 0.0f;
    const float ds = std::sqrt(sdx * sdx + sdy2);
    return L.shadowK * kernel.phiFast((L.radius - ds) * L.invSigma);
}

// Adds one row of one layer to `row` (the float buffer's row for Y).
void lensRowScalar(const Canvas& src, const LayerConsts& L, const LensKernel& kernel, int Y, float weight, float* row,
                   int accX0)
{
    const float py = float(Y) + 0.5f;
    const float dy = py - L.cy, dy2 = dy * dy;
    const float sdy = py - L.scy, sdy2 = sdy * sdy;
    constexpr float fringe = float(kFringe);
    for (int X = L.area.x(); X <= L.area.right(); ++X) {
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
            const float under = bodyA < 1.0f ? shadowAlpha(L, kernel, px, sdy2) * (1 - bodyA) : 0.0f;
            const float keep = 1 - rimA;
            ob = rimA + blue.c * mask * keep;
            og = rimA + green.c * mask * keep;
            orr = rimA + red.c * mask * keep;
            oa = rimA + (bodyA + under) * keep;
        } else {
            const float sa = shadowAlpha(L, kernel, px, sdy2);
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

#if defined(__x86_64__) || defined(__i386__)
#define QUORBEL_LENS_AVX2 1

// Everything up to pop_options, lambdas included, may use AVX2 and FMA; it
// runs only after cpuHasAvx2().
#pragma GCC push_options
#pragma GCC target("avx2,fma")

// The source as the vector loop addresses it: 32-bit pixels, row index
// (height − 1 − j) · stride32 + i for the y-up pixel (i, j).
struct GatherSource {
    const int* base;
    int width, height, stride32;
    float u0, v0; // subtracted from a point to give its pixel coordinates minus one half
};

bool gatherable(const Canvas& src)
{
    return src.stride % 4 == 0 && qsizetype(src.height) * (src.stride / 4) < qsizetype(INT32_MAX) - src.width;
}

struct Sample8 {
    __m256 c, a;
};

// Bilinear reads of one colour channel and alpha at eight y-up points, in 0…1,
// transparent outside the source and in lanes off in `lanes`.
template <int Shift>
inline Sample8 sample8(const GatherSource& s, __m256 x, __m256 y, __m256i lanes)
{
    const __m256 u = _mm256_sub_ps(x, _mm256_set1_ps(s.u0)), v = _mm256_sub_ps(y, _mm256_set1_ps(s.v0));
    const __m256 fu = _mm256_floor_ps(u), fv = _mm256_floor_ps(v);
    const __m256 wx = _mm256_sub_ps(u, fu), wy = _mm256_sub_ps(v, fv);
    // Points lie within 1e7 of the source, so their floors fit an int.
    const __m256i i0 = _mm256_cvttps_epi32(fu), j0 = _mm256_cvttps_epi32(fv);
    const __m256i one = _mm256_set1_epi32(1), minusOne = _mm256_set1_epi32(-1);
    const __m256i w = _mm256_set1_epi32(s.width), h = _mm256_set1_epi32(s.height);
    auto within = [&](__m256i i, __m256i n) { return _mm256_and_si256(_mm256_cmpgt_epi32(i, minusOne), _mm256_cmpgt_epi32(n, i)); };
    const __m256i i1 = _mm256_add_epi32(i0, one), j1 = _mm256_add_epi32(j0, one);
    const __m256i xi0 = within(i0, w), xi1 = within(i1, w);
    const __m256i yj0 = _mm256_and_si256(within(j0, h), lanes), yj1 = _mm256_and_si256(within(j1, h), lanes);
    const __m256i stride = _mm256_set1_epi32(s.stride32);
    const __m256i idx00 = _mm256_add_epi32(
        _mm256_mullo_epi32(_mm256_sub_epi32(_mm256_set1_epi32(s.height - 1), j0), stride), i0);
    const __m256i idx10 = _mm256_sub_epi32(idx00, stride);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i p00 = _mm256_mask_i32gather_epi32(zero, s.base, idx00, _mm256_and_si256(xi0, yj0), 4);
    const __m256i p01 = _mm256_mask_i32gather_epi32(zero, s.base, _mm256_add_epi32(idx00, one), _mm256_and_si256(xi1, yj0), 4);
    const __m256i p10 = _mm256_mask_i32gather_epi32(zero, s.base, idx10, _mm256_and_si256(xi0, yj1), 4);
    const __m256i p11 = _mm256_mask_i32gather_epi32(zero, s.base, _mm256_add_epi32(idx10, one), _mm256_and_si256(xi1, yj1), 4);
    const __m256i byte = _mm256_set1_epi32(0xff);
    auto channel = [&](__m256i p) { return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, Shift), byte)); };
    auto alpha = [&](__m256i p) { return _mm256_cvtepi32_ps(_mm256_srli_epi32(p, 24)); };
    auto bilinear = [&](__m256 a, __m256 b, __m256 c, __m256 d) {
        const __m256 top = _mm256_fmadd_ps(_mm256_sub_ps(b, a), wx, a);
        const __m256 bot = _mm256_fmadd_ps(_mm256_sub_ps(d, c), wx, c);
        return _mm256_mul_ps(_mm256_fmadd_ps(_mm256_sub_ps(bot, top), wy, top), _mm256_set1_ps(1.0f / 255.0f));
    };
    return {bilinear(channel(p00), channel(p01), channel(p10), channel(p11)),
            bilinear(alpha(p00), alpha(p01), alpha(p10), alpha(p11))};
}

inline __m256 clamp01(__m256 x)
{
    return _mm256_min_ps(_mm256_max_ps(x, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
}

// The shadow's alpha at eight pixels; the shadow sits straight below the
// glass, so `sdx2` are the squared distances across from the glass's centre.
inline __m256 shadowAlpha8(const LayerConsts& L, const float* phiTable, __m256 sdx2, float sdy2)
{
    const __m256 e2 = _mm256_add_ps(sdx2, _mm256_set1_ps(sdy2));
    if (!L.sigmaPositive)
        return _mm256_and_ps(_mm256_cmp_ps(e2, _mm256_set1_ps(L.r2), _CMP_LT_OQ), _mm256_set1_ps(0.35f));
    const __m256 ds = _mm256_sqrt_ps(e2);
    __m256 z = _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(L.radius), ds), _mm256_set1_ps(L.invSigma));
    // As phiFast: below −6 (and NaN) the table's first entry, from 6 its last.
    z = _mm256_min_ps(_mm256_max_ps(z, _mm256_set1_ps(-6.0f)), _mm256_set1_ps(6.0f));
    const __m256 f = _mm256_mul_ps(_mm256_add_ps(z, _mm256_set1_ps(6.0f)), _mm256_set1_ps(kPhiSteps / 12.0f));
    const __m256i i = _mm256_min_epi32(_mm256_cvttps_epi32(f), _mm256_set1_epi32(kPhiSteps - 1));
    const __m256 w = _mm256_sub_ps(f, _mm256_cvtepi32_ps(i));
    const __m256 t0 = _mm256_i32gather_ps(phiTable, i, 4);
    const __m256 t1 = _mm256_i32gather_ps(phiTable + 1, i, 4);
    const __m256 phi = _mm256_fmadd_ps(_mm256_sub_ps(t1, t0), w, t0);
    return _mm256_mul_ps(_mm256_set1_ps(L.shadowK), phi);
}

// Adds eight premultiplied pixels, given as channel planes, to interleaved
// float BGRA at `o`; only the first `count` when fewer remain.
inline void addInterleaved(float* o, __m256 b, __m256 g, __m256 r, __m256 a, int count)
{
    const __m256 t0 = _mm256_unpacklo_ps(b, g), t1 = _mm256_unpackhi_ps(b, g);
    const __m256 t2 = _mm256_unpacklo_ps(r, a), t3 = _mm256_unpackhi_ps(r, a);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 px[4] = {_mm256_permute2f128_ps(u0, u1, 0x20), _mm256_permute2f128_ps(u2, u3, 0x20),
                          _mm256_permute2f128_ps(u0, u1, 0x31), _mm256_permute2f128_ps(u2, u3, 0x31)};
    if (count == 8) {
        for (int k = 0; k < 4; ++k)
            _mm256_storeu_ps(o + 8 * k, _mm256_add_ps(_mm256_loadu_ps(o + 8 * k), px[k]));
        return;
    }
    alignas(32) float tmp[32];
    for (int k = 0; k < 4; ++k)
        _mm256_store_ps(tmp + 8 * k, px[k]);
    for (int k = 0; k < count * 4; ++k)
        o[k] += tmp[k];
}

// The scalar loop's arithmetic eight pixels at a time (bilinear weights in
// float rather than 1/256 steps).
void lensRowAvx2(const GatherSource& gs, const LayerConsts& L, const float* phiTable, int Y, float weight,
                      float* row, int accX0)
{
    const float py = float(Y) + 0.5f;
    const float dy = py - L.cy, dy2 = dy * dy;
    const float sdy = py - L.scy, sdy2 = sdy * sdy;
    constexpr float fringe = float(kFringe);
    const __m256 laneOffsets = _mm256_setr_ps(0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f);
    const __m256 cx = _mm256_set1_ps(L.cx), cy = _mm256_set1_ps(L.cy);
    const __m256 vdy = _mm256_set1_ps(dy), vdy2 = _mm256_set1_ps(dy2), r2 = _mm256_set1_ps(L.r2);
    const __m256 one = _mm256_set1_ps(1.0f), wgt = _mm256_set1_ps(weight), zero = _mm256_setzero_ps();
    const __m256 invMag = _mm256_set1_ps(L.invMag);
    const bool rowMeetsGlass = dy2 < L.r2;
    for (int X = L.area.x(); X <= L.area.right(); X += 8) {
        const int count = std::min(8, L.area.right() + 1 - X);
        const __m256 lane = _mm256_cmp_ps(_mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_ps(float(count)), _CMP_LT_OQ);
        const __m256 px = _mm256_add_ps(_mm256_set1_ps(float(X)), laneOffsets);
        const __m256 dx = _mm256_sub_ps(px, cx);
        const __m256 dx2 = _mm256_mul_ps(dx, dx);
        const __m256 d2 = _mm256_add_ps(dx2, vdy2);
        const __m256 inside = rowMeetsGlass ? _mm256_and_ps(_mm256_cmp_ps(d2, r2, _CMP_LT_OQ), lane) : zero;
        if (_mm256_movemask_ps(inside) == 0) {
            const __m256 sa = shadowAlpha8(L, phiTable, dx2, sdy2);
            const __m256 shows = _mm256_and_ps(_mm256_cmp_ps(sa, _mm256_set1_ps(1e-4f), _CMP_GE_OQ), lane);
            if (_mm256_movemask_ps(shows) == 0)
                continue;
            addInterleaved(row + std::size_t(X - accX0) * 4, zero, zero, zero, _mm256_mul_ps(_mm256_and_ps(sa, shows), wgt),
                           count);
            continue;
        }
        const __m256 q = _mm256_min_ps(_mm256_mul_ps(d2, _mm256_set1_ps(L.invR2)), one);
        const __m256 k = _mm256_mul_ps(_mm256_set1_ps(L.mag1), _mm256_mul_ps(q, q));
        const __m256 fg = _mm256_mul_ps(_mm256_add_ps(one, k), invMag);
        const __m256 fr = _mm256_mul_ps(_mm256_fmadd_ps(_mm256_set1_ps(1 + fringe), k, one), invMag);
        const __m256 fb = _mm256_mul_ps(_mm256_fmadd_ps(_mm256_set1_ps(1 - fringe), k, one), invMag);
        const __m256i in = _mm256_castps_si256(inside);
        const Sample8 red = sample8<16>(gs, _mm256_fmadd_ps(dx, fr, cx), _mm256_fmadd_ps(vdy, fr, cy), in);
        const Sample8 green = sample8<8>(gs, _mm256_fmadd_ps(dx, fg, cx), _mm256_fmadd_ps(vdy, fg, cy), in);
        const Sample8 blue = sample8<0>(gs, _mm256_fmadd_ps(dx, fb, cx), _mm256_fmadd_ps(vdy, fb, cy), in);
        // Away from the rim these give mask 1 and no rim, as the scalar branch does.
        const __m256 dist = _mm256_sqrt_ps(d2);
        const __m256 mask = clamp01(_mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(L.radius), dist), _mm256_set1_ps(1.0f / 1.5f)));
        __m256 rimA = clamp01(_mm256_div_ps(_mm256_sub_ps(dist, _mm256_set1_ps(L.rimInner)), _mm256_set1_ps(L.rimSoft)));
        rimA = _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.45f), rimA), mask);
        const __m256 bodyA = _mm256_mul_ps(_mm256_max_ps(_mm256_max_ps(red.a, green.a), blue.a), mask);
        const __m256 sa = shadowAlpha8(L, phiTable, dx2, sdy2);
        const __m256 keep = _mm256_sub_ps(one, rimA);
        const __m256 see = _mm256_cmp_ps(bodyA, one, _CMP_LT_OQ); // the shadow shows where the glass is not opaque
        const __m256 underIn = _mm256_and_ps(_mm256_mul_ps(sa, _mm256_sub_ps(one, bodyA)), see);
        const __m256 keepMask = _mm256_mul_ps(mask, keep);
        auto lit = [&](__m256 c) { return _mm256_fmadd_ps(c, keepMask, rimA); };
        const __m256 ib = lit(blue.c), ig = lit(green.c), ir = lit(red.c);
        const __m256 ia = _mm256_fmadd_ps(_mm256_add_ps(bodyA, underIn), keep, rimA);
        // Lanes outside the glass carry the shadow alone, from 1e-4 on.
        const __m256 outside = _mm256_andnot_ps(inside, lane);
        const __m256 shadowOut = _mm256_and_ps(_mm256_and_ps(sa, outside), _mm256_cmp_ps(sa, _mm256_set1_ps(1e-4f), _CMP_GE_OQ));
        addInterleaved(row + std::size_t(X - accX0) * 4, _mm256_mul_ps(_mm256_and_ps(ib, inside), wgt),
                       _mm256_mul_ps(_mm256_and_ps(ig, inside), wgt), _mm256_mul_ps(_mm256_and_ps(ir, inside), wgt),
                       _mm256_mul_ps(_mm256_or_ps(_mm256_and_ps(ia, inside), shadowOut), wgt), count);
    }
}

#pragma GCC pop_options
#endif


} // namespace

void accumulateLensLayers(const Canvas& src, const QRect& picture, std::span<const LensState> states, double m,
                          float weight, float* acc, const QRect& accArea)
{
    if (!src.valid() || !acc || accArea.isEmpty() || !std::isfinite(m))
        return;
    const LensKernel& kernel = LensKernel::shared();
    std::vector<LayerConsts> layers;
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
        LayerConsts L;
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
        L.edge2 = L.r2;
        L.area = area;
        layers.push_back(L);
        rowsSpan = rowsSpan.united(area);
    }
    if (layers.empty())
        return;
    const int accW = accArea.width();
#if defined(QUORBEL_LENS_AVX2)
    const bool vector = cpuHasAvx2() && gatherable(src);
    const GatherSource gs {reinterpret_cast<const int*>(src.data), src.width, src.height, int(src.stride / 4),
                           float(src.x0) + 0.5f, float(src.y0) + 0.5f};
#endif
    // Rows in parallel; every layer of a row in turn, so the row stays in cache.
    parallelRows(rowsSpan.y(), rowsSpan.bottom() + 1, [&](int ya, int yb) {
        for (int Y = ya; Y < yb; ++Y) {
            float* row = acc + std::size_t(accArea.y() + accArea.height() - 1 - Y) * std::size_t(accW) * 4;
            for (const LayerConsts& L : layers) {
                if (Y < L.area.y() || Y > L.area.bottom())
                    continue;
#if defined(QUORBEL_LENS_AVX2)
                if (vector) {
                    lensRowAvx2(gs, L, kernel.phiTable(), Y, weight, row, accArea.x());
                    continue;
                }
#endif
                lensRowScalar(src, L, kernel, Y, weight, row, accArea.x());
            }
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
    if (!dst.valid() || !acc)
        return;
    const QRect area = accArea.intersected(dst.bounds());
    if (area.isEmpty())
        return;
    parallelRows(area.y(), area.bottom() + 1, [&](int ya, int yb) {
        for (int Y = ya; Y < yb; ++Y) {
            const float* row = acc + std::size_t(accArea.y() + accArea.height() - 1 - Y) * std::size_t(accArea.width()) * 4;
            std::uint32_t* d = dst.pixels(Y);
            for (int X = area.x(); X <= area.right(); ++X) {
                const float* s = row + std::size_t(X - accArea.x()) * 4;
                const float sa = std::clamp(s[3], 0.0f, 1.0f);
                if (sa <= 0 && s[0] <= 0 && s[1] <= 0 && s[2] <= 0)
                    continue;
                std::uint32_t& p = d[X - dst.x0];
                const float k = 1 - sa;
                auto ch = [&](float v, int sh) {
                    const float c = v * 255.0f + float((p >> sh) & 0xff) * k + 0.5f;
                    return std::uint32_t(std::clamp(c, 0.0f, 255.0f));
                };
                p = ch(s[0], 0) | (ch(s[1], 8) << 8) | (ch(s[2], 16) << 16) | (ch(sa, 24) << 24);
            }
        }
    });
}

} // namespace quorbel
