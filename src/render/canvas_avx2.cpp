// The canvas's loops eight pixels a step, with the sums of the plain loops.
// Like every *_avx2.cpp file, it is compiled for AVX2 and runs only after
// av::cpuHasAvx2(); it instantiates no standard-library template, whose one
// copy the linker keeps could then be this file's, for every caller.

#include "render/canvas_kernels.h"

#include <immintrin.h>

#include <cstring>

namespace quorbel {

namespace {

// One bilinear sample of two pixels (one pair per 128-bit half) from the
// pairs of the top (t) and bottom (u) rows, summed as averageLinePlain sums it.
inline __m256i sample(__m256i t, __m256i u, __m256i expand, __m256i wx, __m256i wy)
{
    const __m256i h0 = _mm256_madd_epi16(_mm256_shuffle_epi8(t, expand), wx);
    const __m256i h1 = _mm256_madd_epi16(_mm256_shuffle_epi8(u, expand), wx);
    return _mm256_madd_epi16(_mm256_blend_epi16(_mm256_srli_epi32(h0, 5), _mm256_slli_epi32(h1, 11), 0xaa), wy);
}

// m (two pixels, one per 128-bit half) over the two pixels in px's low bytes.
inline __m256 overMean(__m256 m, __m128i px)
{
    const __m256 k = _mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(_mm256_permute_ps(m, 0xff), _mm256_set1_ps(1.0f / 255.0f)));
    return _mm256_add_ps(m, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(px)), k));
}

// Source-over in float of the means m0..m3 (pixels 0 | 2, 1 | 3, 4 | 6, 5 | 7)
// on the eight pixels d, as averageLinePlain does it.
inline void overMeans(__m256& m0, __m256& m1, __m256& m2, __m256& m3, __m256i d)
{
    const __m256i split = _mm256_permutevar8x32_epi32(d, _mm256_setr_epi32(0, 2, 1, 3, 4, 6, 5, 7));
    const __m128i lo = _mm256_castsi256_si128(split), hi = _mm256_extracti128_si256(split, 1);
    m0 = overMean(m0, lo);
    m1 = overMean(m1, _mm_srli_si128(lo, 8));
    m2 = overMean(m2, hi);
    m3 = overMean(m3, _mm_srli_si128(hi, 8));
}

// One sample's pairs of a step, from the top and bottom rows: tA, uA for
// pixels 0..3, tB, uB for pixels 4..7.
inline void loadPairs(const std::int32_t* p, const SampleRows& rows, bool gather, __m256i& tA, __m256i& tB,
                      __m256i& uA, __m256i& uB)
{
    if (!gather) {
        const __m256i pairsA = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i pairsB = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8));
        const std::size_t first = std::size_t(p[0] >> 3);
        const __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows.r0 + first));
        const __m256i bottom = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows.r1 + first));
        tA = _mm256_permutevar8x32_epi32(top, pairsA);
        tB = _mm256_permutevar8x32_epi32(top, pairsB);
        uA = _mm256_permutevar8x32_epi32(bottom, pairsA);
        uB = _mm256_permutevar8x32_epi32(bottom, pairsB);
        return;
    }
    const __m128i idxA = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i idxB = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    const auto* top = reinterpret_cast<const long long*>(rows.r0);
    const auto* bottom = reinterpret_cast<const long long*>(rows.r1);
    tA = _mm256_i32gather_epi64(top, idxA, 4);
    tB = _mm256_i32gather_epi64(top, idxB, 4);
    uA = _mm256_i32gather_epi64(bottom, idxA, 4);
    uB = _mm256_i32gather_epi64(bottom, idxB, 4);
}

// averageLine eight pixels a step; with kOver the pixels past the line's
// width are not touched.
template <bool kOver>
void averageSteps(const LinePlan& plan, const SampleRows* rows, std::uint32_t* line)
{
    // A pair's two pixels a, b as 16-bit lanes aB bB aG bG aR bR aA bA, for
    // the first (lo) or second (hi) pair of each 128-bit half.
    const __m256i expandLo = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1, 0, -1, 4, -1,
                                              1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m256i expandHi = _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1, 8, -1,
                                              12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
    // Pair vectors hold pairs 0 1 | 2 3: the lo expansion is pixels 0 | 2 of
    // them, the hi one 1 | 3; the packs below undo that order.
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    const __m256 scale = _mm256_set1_ps(plan.scale);
    // The plan's fields in locals: the vector stores may alias anything, and
    // the loop would otherwise read them again after every store.
    const int n = plan.samples, aw = plan.width;
    const std::int32_t* const planSteps = plan.steps;
    const std::uint8_t* const gathered = plan.gathered;
    const int steps = (aw + 7) / 8;
    for (int b = 0; b < steps; ++b) {
        __m256i acc0 = _mm256_setzero_si256(), acc1 = acc0, acc2 = acc0, acc3 = acc0;
        const std::int32_t* p = planSteps + std::size_t(b) * std::size_t(n) * kPlanEntry;
        const bool gather = gathered[b] != 0;
        for (int i = 0; i < n; ++i, p += kPlanEntry) {
            const __m256i wts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16));
            const __m256i w0 = _mm256_shuffle_epi32(wts, 0x00), w1 = _mm256_shuffle_epi32(wts, 0x55);
            const __m256i w2 = _mm256_shuffle_epi32(wts, 0xaa), w3 = _mm256_shuffle_epi32(wts, 0xff);
            __m256i tA, tB, uA, uB;
            loadPairs(p, rows[i], gather, tA, tB, uA, uB);
            const __m256i wy = _mm256_set1_epi32(rows[i].wy);
            acc0 = _mm256_add_epi32(acc0, sample(tA, uA, expandLo, w0, wy));
            acc1 = _mm256_add_epi32(acc1, sample(tA, uA, expandHi, w1, wy));
            acc2 = _mm256_add_epi32(acc2, sample(tB, uB, expandLo, w2, wy));
            acc3 = _mm256_add_epi32(acc3, sample(tB, uB, expandHi, w3, wy));
        }
        std::uint32_t* out = line + std::size_t(b) * 8;
        std::uint32_t part[8]; // the last, partial step of a composite
        const int count = aw - b * 8 < 8 ? aw - b * 8 : 8;
        if constexpr (kOver) {
            const __m256i any = _mm256_or_si256(_mm256_or_si256(acc0, acc1), _mm256_or_si256(acc2, acc3));
            if (_mm256_testz_si256(any, any))
                continue; // nothing to draw
            if (count < 8) {
                std::memcpy(part, out, std::size_t(count) * 4);
                out = part;
            }
        }
        __m256 m0 = _mm256_mul_ps(_mm256_cvtepi32_ps(acc0), scale), m1 = _mm256_mul_ps(_mm256_cvtepi32_ps(acc1), scale);
        __m256 m2 = _mm256_mul_ps(_mm256_cvtepi32_ps(acc2), scale), m3 = _mm256_mul_ps(_mm256_cvtepi32_ps(acc3), scale);
        if constexpr (kOver)
            overMeans(m0, m1, m2, m3, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out)));
        const __m256i p01 = _mm256_packs_epi32(_mm256_cvtps_epi32(m0), _mm256_cvtps_epi32(m1)); // 0 1 | 2 3
        const __m256i p45 = _mm256_packs_epi32(_mm256_cvtps_epi32(m2), _mm256_cvtps_epi32(m3)); // 4 5 | 6 7
        const __m256i px = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(p01, p45), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), px);
        if (kOver && count < 8)
            std::memcpy(line + std::size_t(b) * 8, part, std::size_t(count) * 4);
    }
}

void averageLineAvx2(const LinePlan& plan, const SampleRows* rows, bool over, std::uint32_t* line)
{
    if (over)
        averageSteps<true>(plan, rows, line);
    else
        averageSteps<false>(plan, rows, line);
}

// overInt of four pixels in 16-bit lanes; `alpha` spreads each pixel's alpha
// over its lanes.
inline __m256i overHalf(__m256i d16, __m256i s16, __m256i alpha)
{
    const __m256i k = _mm256_sub_epi16(_mm256_set1_epi16(255), _mm256_shuffle_epi8(s16, alpha));
    const __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(d16, k), _mm256_set1_epi16(128));
    return _mm256_add_epi16(_mm256_srli_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 8)), 8), s16);
}

// overInt of eight pixels: d·(255 − s.a)/255 rounded, plus s, saturated.
inline __m256i over8(__m256i d, __m256i s)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alpha = _mm256_setr_epi8(6, -1, 6, -1, 6, -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1, 6, -1, 6, -1,
                                           6, -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1);
    const __m256i lo = overHalf(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero), alpha);
    const __m256i hi = overHalf(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero), alpha);
    return _mm256_packus_epi16(lo, hi);
}

// Eight pixels s over d: transparent ones leave d, opaque ones replace it.
inline void overStep(std::uint32_t* d, const std::uint32_t* s)
{
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    if (_mm256_testz_si256(p, p))
        return;
    auto* out = reinterpret_cast<__m256i*>(d);
    _mm256_storeu_si256(out, _mm256_testc_si256(p, _mm256_set1_epi32(int(0xff000000u))) ? p
                                                                                         : over8(_mm256_loadu_si256(out), p));
}

void overLineAvx2(std::uint32_t* d, const std::uint32_t* s, int n)
{
    int x = 0;
    for (; x + 8 <= n; x += 8)
        overStep(d + x, s + x);
    overLinePlain(d + x, s + x, n - x);
}

void blendLineAvx2(std::uint32_t* d, const std::uint32_t* line, const float* cov, int n)
{
    const __m256 one = _mm256_set1_ps(1.0f), none = _mm256_setzero_ps();
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256 c = _mm256_loadu_ps(cov + x);
        if (_mm256_movemask_ps(_mm256_cmp_ps(c, one, _CMP_GE_OQ)) == 0xff) {
            overStep(d + x, line + x); // wholly covered: a plain source-over
            continue;
        }
        if (_mm256_movemask_ps(_mm256_cmp_ps(c, none, _CMP_LE_OQ)) != 0xff)
            for (int i = x; i < x + 8; ++i)
                blendPixel(d[i], line[i], cov[i]);
    }
    blendLinePlain(d + x, line + x, cov + x, n - x);
}

// fillCovered's pixels eight at a time, with the same float sums as over().
void fillCoveredAvx2(std::uint32_t* d, const float* cov, int n, Premul c)
{
    const __m256 full = _mm256_set1_ps(255.0f), none = _mm256_setzero_ps(), half = _mm256_set1_ps(0.5f);
    const __m256 one = _mm256_set1_ps(1.0f), inv = _mm256_set1_ps(1.0f / 255.0f);
    const __m256i byte = _mm256_set1_epi32(0xff);
    const float colour[4] = {c.b, c.g, c.r, c.a};
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256 k = _mm256_mul_ps(_mm256_loadu_ps(cov + x), full);
        const __m256 drawn = _mm256_cmp_ps(k, none, _CMP_GT_OQ);
        if (_mm256_movemask_ps(drawn) == 0)
            continue;
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x));
        const __m256 keep = _mm256_sub_ps(one, _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(colour[3]), k), inv));
        __m256i out = _mm256_setzero_si256();
        for (int ch = 0; ch < 4; ++ch) {
            const __m256 dc = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 8 * ch), byte));
            const __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(colour[ch]), k), _mm256_mul_ps(dc, keep));
            const __m256i b = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_min_ps(_mm256_max_ps(v, none), full), half));
            out = _mm256_or_si256(out, _mm256_slli_epi32(b, 8 * ch));
        }
        out = _mm256_blendv_epi8(px, out, _mm256_castps_si256(drawn));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), out);
    }
    fillCoveredPlain(d + x, cov + x, n - x, c);
}

} // namespace

extern const CanvasKernels kCanvasAvx2 = {averageLineAvx2, true, overLineAvx2, blendLineAvx2, fillCoveredAvx2};

} // namespace quorbel
