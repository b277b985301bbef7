// The lens's loop eight pixels at a time. Compiled for AVX2 and FMA (see
// canvas_avx2.cpp for the rules of these files); the fused multiply-adds are
// written out where they are meant.

#include "render/lens_kernels.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace quorbel {

namespace {

// The source as the vector loop addresses it: 32-bit pixels, row index
// (height − 1 − j) · stride32 + i for the y-up pixel (i, j).
struct GatherSource {
    const int* base;
    int width, height, stride32;
    float u0, v0; // subtracted from a point to give its pixel coordinates minus one half
};

struct Sample8 {
    __m256 c, a;
};

// Where one channel's eight y-up points fall in the source: the top-left
// pixel of each bilinear cell and the weights across it.
struct Taps8 {
    __m256 wx, wy;
    __m256i i0, j0;
};

inline Taps8 taps8(const GatherSource& s, __m256 x, __m256 y)
{
    const __m256 u = _mm256_sub_ps(x, _mm256_set1_ps(s.u0)), v = _mm256_sub_ps(y, _mm256_set1_ps(s.v0));
    const __m256 fu = _mm256_floor_ps(u), fv = _mm256_floor_ps(v);
    // Points lie within 1e7 of the source, so their floors fit an int.
    return {_mm256_sub_ps(u, fu), _mm256_sub_ps(v, fv), _mm256_cvttps_epi32(fu), _mm256_cvttps_epi32(fv)};
}

// base[idx] and base[idx + 1] for eight indices, 0 in lanes off in `lanes`:
// each pair read as one 64-bit element, half the elements of two gathers.
[[gnu::always_inline]] inline void gatherPairs(const int* base, __m256i idx, __m256i lanes, __m256i& first, __m256i& second)
{
    const auto* pairs = reinterpret_cast<const long long*>(base);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i lo = _mm256_permutevar8x32_epi32(
        _mm256_mask_i32gather_epi64(zero, pairs, _mm256_castsi256_si128(idx),
                                    _mm256_cvtepi32_epi64(_mm256_castsi256_si128(lanes)), 4),
        split);
    const __m256i hi = _mm256_permutevar8x32_epi32(
        _mm256_mask_i32gather_epi64(zero, pairs, _mm256_extracti128_si256(idx, 1),
                                    _mm256_cvtepi32_epi64(_mm256_extracti128_si256(lanes, 1)), 4),
        split);
    first = _mm256_permute2x128_si256(lo, hi, 0x20);
    second = _mm256_permute2x128_si256(lo, hi, 0x31);
}

// The four pixels of each cell, transparent outside the source and in lanes
// off in `lanes`.
struct Cell8 {
    __m256i p00, p01, p10, p11;
};

[[gnu::always_inline]] inline Cell8 gather8(const GatherSource& s, const Taps8& t, __m256i lanes)
{
    const __m256i i0 = t.i0, j0 = t.j0;
    const __m256i one = _mm256_set1_epi32(1), minusOne = _mm256_set1_epi32(-1);
    if (_mm256_movemask_epi8(lanes) == -1 && s.width >= 8) {
        // Eight neighbouring pixels of the glass mostly read cells of one
        // source row within eight columns: two loads and a shuffle per row
        // then take the place of the gathers.
        const int j = _mm256_cvtsi256_si32(j0);
        const int first = _mm256_cvtsi256_si32(i0), start = first < s.width - 8 ? first : s.width - 8;
        const __m256i rel = _mm256_sub_epi32(i0, _mm256_set1_epi32(start));
        const __m256i fits = _mm256_and_si256(_mm256_cmpgt_epi32(rel, minusOne),
                                              _mm256_cmpgt_epi32(_mm256_set1_epi32(7), rel));
        const __m256i oneRow = _mm256_cmpeq_epi32(j0, _mm256_set1_epi32(j));
        if (start >= 0 && j >= 0 && j + 1 < s.height && _mm256_movemask_epi8(_mm256_and_si256(fits, oneRow)) == -1) {
            const int* topRow = s.base + std::ptrdiff_t(s.height - 1 - j) * s.stride32 + start;
            const __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(topRow));
            const __m256i bottom = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(topRow - s.stride32));
            const __m256i rel1 = _mm256_add_epi32(rel, one);
            return {_mm256_permutevar8x32_epi32(top, rel), _mm256_permutevar8x32_epi32(top, rel1),
                    _mm256_permutevar8x32_epi32(bottom, rel), _mm256_permutevar8x32_epi32(bottom, rel1)};
        }
    }
    const __m256i w = _mm256_set1_epi32(s.width), h = _mm256_set1_epi32(s.height);
    auto within = [&](__m256i i, __m256i n) { return _mm256_and_si256(_mm256_cmpgt_epi32(i, minusOne), _mm256_cmpgt_epi32(n, i)); };
    const __m256i i1 = _mm256_add_epi32(i0, one), j1 = _mm256_add_epi32(j0, one);
    const __m256i xi0 = within(i0, w), xi1 = within(i1, w);
    const __m256i yj0 = within(j0, h), yj1 = within(j1, h);
    const __m256i stride = _mm256_set1_epi32(s.stride32);
    const __m256i idx00 = _mm256_add_epi32(
        _mm256_mullo_epi32(_mm256_sub_epi32(_mm256_set1_epi32(s.height - 1), j0), stride), i0);
    const __m256i idx10 = _mm256_sub_epi32(idx00, stride);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i whole = _mm256_and_si256(_mm256_and_si256(xi0, xi1), _mm256_and_si256(yj0, yj1));
    if (_mm256_testc_si256(whole, lanes)) {
        // Every cell lies inside the source: each row's two pixels are
        // neighbours in memory, read as one 64-bit element, which halves the
        // elements gathered.
        Cell8 c;
        gatherPairs(s.base, idx00, lanes, c.p00, c.p01);
        gatherPairs(s.base, idx10, lanes, c.p10, c.p11);
        return c;
    }
    const __m256i top = _mm256_and_si256(yj0, lanes), bottom = _mm256_and_si256(yj1, lanes);
    return {_mm256_mask_i32gather_epi32(zero, s.base, idx00, _mm256_and_si256(xi0, top), 4),
            _mm256_mask_i32gather_epi32(zero, s.base, _mm256_add_epi32(idx00, one), _mm256_and_si256(xi1, top), 4),
            _mm256_mask_i32gather_epi32(zero, s.base, idx10, _mm256_and_si256(xi0, bottom), 4),
            _mm256_mask_i32gather_epi32(zero, s.base, _mm256_add_epi32(idx10, one), _mm256_and_si256(xi1, bottom), 4)};
}

// Bilinear mix of one colour channel and alpha of a cell, in 0…1.
template <int Shift>
inline Sample8 mix8(const Cell8& p, const Taps8& t)
{
    const __m256i byte = _mm256_set1_epi32(0xff);
    auto channel = [&](__m256i q) { return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(q, Shift), byte)); };
    auto alpha = [&](__m256i q) { return _mm256_cvtepi32_ps(_mm256_srli_epi32(q, 24)); };
    auto bilinear = [&](__m256 a, __m256 b, __m256 c, __m256 d) {
        const __m256 top = _mm256_fmadd_ps(_mm256_sub_ps(b, a), t.wx, a);
        const __m256 bot = _mm256_fmadd_ps(_mm256_sub_ps(d, c), t.wx, c);
        return _mm256_mul_ps(_mm256_fmadd_ps(_mm256_sub_ps(bot, top), t.wy, top), _mm256_set1_ps(1.0f / 255.0f));
    };
    return {bilinear(channel(p.p00), channel(p.p01), channel(p.p10), channel(p.p11)),
            bilinear(alpha(p.p00), alpha(p.p01), alpha(p.p10), alpha(p.p11))};
}

inline __m256 clamp01(__m256 x)
{
    return _mm256_min_ps(_mm256_max_ps(x, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
}

// The shadow's alpha at eight pixels; the shadow sits straight below the
// glass, so `sdx2` are the squared distances across from the glass's centre.
inline __m256 shadowAlpha8(const LensLayer& L, const float* phiTable, __m256 sdx2, float sdy2)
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
    __m256i t0i, t1i;
    gatherPairs(reinterpret_cast<const int*>(phiTable), i, _mm256_set1_epi32(-1), t0i, t1i);
    const __m256 t0 = _mm256_castsi256_ps(t0i), t1 = _mm256_castsi256_ps(t1i);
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
void addRowSteps(const GatherSource& gs, const LensLayer& L, const float* phiTable, int Y, float weight, float* row,
                 int accX0)
{
    const float py = float(Y) + 0.5f;
    const float dy = py - L.cy, dy2 = dy * dy;
    const float sdy = py - L.scy, sdy2 = sdy * sdy;
    constexpr float fringe = float(kLensFringe);
    const __m256 laneOffsets = _mm256_setr_ps(0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f);
    const __m256 cx = _mm256_set1_ps(L.cx), cy = _mm256_set1_ps(L.cy);
    const __m256 vdy = _mm256_set1_ps(dy), vdy2 = _mm256_set1_ps(dy2), r2 = _mm256_set1_ps(L.r2);
    const __m256 one = _mm256_set1_ps(1.0f), wgt = _mm256_set1_ps(weight), zero = _mm256_setzero_ps();
    const __m256 invMag = _mm256_set1_ps(L.invMag), quiet2 = _mm256_set1_ps(L.shadowQuiet2);
    const bool rowMeetsGlass = dy2 < L.r2;
    for (int X = L.left; X <= L.right; X += 8) {
        const int count = L.right + 1 - X < 8 ? L.right + 1 - X : 8;
        const __m256 lane = _mm256_cmp_ps(_mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_ps(float(count)), _CMP_LT_OQ);
        const __m256 px = _mm256_add_ps(_mm256_set1_ps(float(X)), laneOffsets);
        const __m256 dx = _mm256_sub_ps(px, cx);
        const __m256 dx2 = _mm256_mul_ps(dx, dx);
        const __m256 d2 = _mm256_add_ps(dx2, vdy2);
        const __m256 inside = rowMeetsGlass ? _mm256_and_ps(_mm256_cmp_ps(d2, r2, _CMP_LT_OQ), lane) : zero;
        if (_mm256_movemask_ps(inside) == 0) {
            const __m256 far = _mm256_cmp_ps(_mm256_add_ps(dx2, _mm256_set1_ps(sdy2)), quiet2, _CMP_GT_OQ);
            if (_mm256_movemask_ps(far) == 0xff)
                continue;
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
        const Taps8 tr = taps8(gs, _mm256_fmadd_ps(dx, fr, cx), _mm256_fmadd_ps(vdy, fr, cy));
        const Taps8 tg = taps8(gs, _mm256_fmadd_ps(dx, fg, cx), _mm256_fmadd_ps(vdy, fg, cy));
        const Taps8 tb = taps8(gs, _mm256_fmadd_ps(dx, fb, cx), _mm256_fmadd_ps(vdy, fb, cy));
        const Sample8 red = mix8<16>(gather8(gs, tr, in), tr);
        const Sample8 green = mix8<8>(gather8(gs, tg, in), tg);
        const Sample8 blue = mix8<0>(gather8(gs, tb, in), tb);
        // Away from the rim these give mask 1 and no rim, as the scalar branch does.
        const __m256 dist = _mm256_sqrt_ps(d2);
        const __m256 mask = clamp01(_mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(L.radius), dist), _mm256_set1_ps(1.0f / 1.5f)));
        __m256 rimA = clamp01(_mm256_div_ps(_mm256_sub_ps(dist, _mm256_set1_ps(L.rimInner)), _mm256_set1_ps(L.rimSoft)));
        rimA = _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.45f), rimA), mask);
        const __m256 bodyA = _mm256_mul_ps(_mm256_max_ps(_mm256_max_ps(red.a, green.a), blue.a), mask);
        const __m256 keep = _mm256_sub_ps(one, rimA);
        const __m256 see = _mm256_cmp_ps(bodyA, one, _CMP_LT_OQ); // the shadow shows where the glass is not opaque
        const __m256 outside = _mm256_andnot_ps(inside, lane);
        // Under opaque glass the shadow is hidden: only lanes where it shows read it.
        const bool shadowShows = _mm256_movemask_ps(_mm256_or_ps(_mm256_and_ps(see, inside), outside)) != 0;
        const __m256 sa = shadowShows ? shadowAlpha8(L, phiTable, dx2, sdy2) : zero;
        const __m256 underIn = _mm256_and_ps(_mm256_mul_ps(sa, _mm256_sub_ps(one, bodyA)), see);
        const __m256 keepMask = _mm256_mul_ps(mask, keep);
        auto lit = [&](__m256 c) { return _mm256_fmadd_ps(c, keepMask, rimA); };
        const __m256 ib = lit(blue.c), ig = lit(green.c), ir = lit(red.c);
        const __m256 ia = _mm256_fmadd_ps(_mm256_add_ps(bodyA, underIn), keep, rimA);
        // Lanes outside the glass carry the shadow alone, from 1e-4 on.
        const __m256 shadowOut = _mm256_and_ps(_mm256_and_ps(sa, outside), _mm256_cmp_ps(sa, _mm256_set1_ps(1e-4f), _CMP_GE_OQ));
        addInterleaved(row + std::size_t(X - accX0) * 4, _mm256_mul_ps(_mm256_and_ps(ib, inside), wgt),
                       _mm256_mul_ps(_mm256_and_ps(ig, inside), wgt), _mm256_mul_ps(_mm256_and_ps(ir, inside), wgt),
                       _mm256_mul_ps(_mm256_or_ps(_mm256_and_ps(ia, inside), shadowOut), wgt), count);
    }
}

// The source is addressed with 32-bit indices.
bool gatherable(const Canvas& src)
{
    return src.stride % 4 == 0 && qsizetype(src.height) * (src.stride / 4) < qsizetype(INT32_MAX) - src.width;
}

void addLensRowAvx2(const Canvas& src, const LensLayer* layers, int count, const float* phiTable, int Y, float weight,
                    float* row, int accX0)
{
    if (!gatherable(src)) {
        addLensRowPlain(src, layers, count, phiTable, Y, weight, row, accX0);
        return;
    }
    const GatherSource gs {reinterpret_cast<const int*>(src.data), src.width, src.height, int(src.stride / 4),
                           float(src.x0) + 0.5f, float(src.y0) + 0.5f};
    for (int i = 0; i < count; ++i)
        if (Y >= layers[i].bottom && Y <= layers[i].top)
            addRowSteps(gs, layers[i], phiTable, Y, weight, row, accX0);
}

// floatOverRowPlain eight pixels a step, two pixels (their four channels
// each) per vector. A step holding a NaN takes the plain loop, whose clamp
// lets it through.
void floatOverRowAvx2(std::uint32_t* d, const float* s, int n)
{
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), full = _mm256_set1_ps(255.0f);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const float* p = s + std::size_t(i) * 4;
        std::uint32_t* o = d + i;
        __m256 x[4];
        __m256 nan = zero;
        for (int k = 0; k < 4; ++k) {
            x[k] = _mm256_loadu_ps(p + 8 * k);
            nan = _mm256_or_ps(nan, _mm256_cmp_ps(x[k], x[k], _CMP_UNORD_Q));
        }
        if (_mm256_movemask_ps(nan) != 0) {
            floatOverRowPlain(o, p, 8);
            continue;
        }
        __m256i bytes[4], idle[4];
        for (int k = 0; k < 4; ++k) {
            const __m256 sa = _mm256_min_ps(_mm256_max_ps(_mm256_permute_ps(x[k], 0xff), zero), one);
            const __m256 v = _mm256_blend_ps(x[k], sa, 0x88);
            const __m256 dst = _mm256_cvtepi32_ps(
                _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(o + 2 * k))));
            const __m256 c = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(v, full), _mm256_mul_ps(dst, _mm256_sub_ps(one, sa))), half);
            bytes[k] = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(c, zero), full));
            idle[k] = _mm256_castps_si256(_mm256_cmp_ps(x[k], zero, _CMP_LE_OQ));
        }
        // Packing gives pixels 0 2 4 6 | 1 3 5 7; the permutation puts them in order.
        const __m256i px = _mm256_permutevar8x32_epi32(
            _mm256_packus_epi16(_mm256_packus_epi32(bytes[0], bytes[1]), _mm256_packus_epi32(bytes[2], bytes[3])), order);
        const __m256i skip = _mm256_cmpeq_epi32(
            _mm256_permutevar8x32_epi32(
                _mm256_packs_epi16(_mm256_packs_epi32(idle[0], idle[1]), _mm256_packs_epi32(idle[2], idle[3])), order),
            _mm256_set1_epi32(-1));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_blendv_epi8(px, before, skip));
    }
    if (i < n)
        floatOverRowPlain(d + i, s + std::size_t(i) * 4, n - i);
}

} // namespace

extern const LensKernels kLensAvx2 = {addLensRowAvx2, floatOverRowAvx2};

} // namespace quorbel
