// The BGRA to 4:2:0 loop 32 pixels a step: the same products in the same
// order as the plain loop, so the same bytes. Compiled for AVX2 (see
// render/canvas_avx2.cpp for the rules of these files).

#include "export/yuv_conversion_kernels.h"

#include <immintrin.h>

namespace quorbel {

namespace {

inline __m256i laneSums8(__m256i a, __m256i b, __m256i c, __m256i d)
{
    const __m256i ab = _mm256_add_epi32(_mm256_unpacklo_epi32(a, b), _mm256_unpackhi_epi32(a, b));
    const __m256i cd = _mm256_add_epi32(_mm256_unpacklo_epi32(c, d), _mm256_unpackhi_epi32(c, d));
    return _mm256_add_epi32(_mm256_unpacklo_epi64(ab, cd), _mm256_unpackhi_epi64(ab, cd));
}

// Lumas of 8 pixels (32 bytes of BGRA) as 32-bit lanes, in order.
inline __m256i luma8(__m256i px, __m256i coef, __m256i round)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi8(px, zero), coef);
    const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi8(px, zero), coef);
    const __m256i even = _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(lo), _mm256_castsi256_ps(hi), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i odd = _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(lo), _mm256_castsi256_ps(hi), _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(even, odd), round), 15);
}

// 32 lumas of 128 bytes of BGRA, stored with the offset of 16.
inline void luma32(__m256i coef, const std::uint8_t* row, std::uint8_t* line)
{
    const __m256i round = _mm256_set1_epi32(16384);
    const auto* p = reinterpret_cast<const __m256i*>(row);
    const __m256i y0 = luma8(_mm256_loadu_si256(p), coef, round);
    const __m256i y1 = luma8(_mm256_loadu_si256(p + 1), coef, round);
    const __m256i y2 = luma8(_mm256_loadu_si256(p + 2), coef, round);
    const __m256i y3 = luma8(_mm256_loadu_si256(p + 3), coef, round);
    const __m256i w = _mm256_add_epi16(_mm256_packs_epi32(y0, y1), _mm256_set1_epi16(16));
    const __m256i v = _mm256_add_epi16(_mm256_packs_epi32(y2, y3), _mm256_set1_epi16(16));
    // The packs work within each half: put the groups of four back in order.
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(w, v), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(line), bytes);
}

// Cb or Cr of the eight 2 × 2 blocks under 16 pixels of two rows.
inline void chroma8(const std::uint8_t* r0, const std::uint8_t* r1, __m256i cu, __m256i cv, std::uint8_t* cb, std::uint8_t* cr)
{
    const __m256i zero = _mm256_setzero_si256();
    const auto* a = reinterpret_cast<const __m256i*>(r0);
    const auto* b = reinterpret_cast<const __m256i*>(r1);
    const __m256i a0 = _mm256_loadu_si256(a), a1 = _mm256_loadu_si256(a + 1);
    const __m256i b0 = _mm256_loadu_si256(b), b1 = _mm256_loadu_si256(b + 1);
    // Halves: blocks 0 | 2, 1 | 3, 4 | 6, 5 | 7.
    const __m256i s0 = _mm256_add_epi16(_mm256_unpacklo_epi8(a0, zero), _mm256_unpacklo_epi8(b0, zero));
    const __m256i s1 = _mm256_add_epi16(_mm256_unpackhi_epi8(a0, zero), _mm256_unpackhi_epi8(b0, zero));
    const __m256i s2 = _mm256_add_epi16(_mm256_unpacklo_epi8(a1, zero), _mm256_unpacklo_epi8(b1, zero));
    const __m256i s3 = _mm256_add_epi16(_mm256_unpackhi_epi8(a1, zero), _mm256_unpackhi_epi8(b1, zero));
    const __m256i round = _mm256_set1_epi32(65536), bias = _mm256_set1_epi32(128);
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7); // blocks 0 1 4 5 | 2 3 6 7 → 0 … 7
    auto store = [&](__m256i c, std::uint8_t* out) {
        const __m256i sums = laneSums8(_mm256_madd_epi16(s0, c), _mm256_madd_epi16(s1, c), _mm256_madd_epi16(s2, c),
                                       _mm256_madd_epi16(s3, c));
        const __m256i v = _mm256_permutevar8x32_epi32(
            _mm256_add_epi32(_mm256_srai_epi32(_mm256_add_epi32(sums, round), 17), bias), order);
        const __m128i w = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(w, w));
    };
    store(cu, cb);
    store(cv, cr);
}

// Blue, green and red weights for madd over pixels unpacked to 16 bits.
inline __m256i pairs(int b, int g, int r)
{
    return _mm256_setr_epi16(short(b), short(g), short(r), 0, short(b), short(g), short(r), 0, short(b), short(g),
                             short(r), 0, short(b), short(g), short(r), 0);
}

void rowPairAvx2(const YuvRowPair& p, int w)
{
    // The rows in locals: the vector stores may alias anything, and the loop
    // would otherwise read them again after every store.
    const std::uint8_t *r0 = p.r0, *r1 = p.r1;
    std::uint8_t *l0 = p.l0, *l1 = p.l1, *cb = p.cb, *cr = p.cr;
    const bool two = p.two;
    const YuvOutCoefficients& k = p.k;
    const int n = w / 32 * 32;
    const __m256i cy = pairs(k.yb, k.yg, k.yr), cu = pairs(k.ub, k.ug, k.ur), cv = pairs(k.vb, k.vg, k.vr);
    for (int x = 0; x < n; x += 32) {
        luma32(cy, r0 + 4 * x, l0 + x);
        if (two)
            luma32(cy, r1 + 4 * x, l1 + x);
        chroma8(r0 + 4 * x, r1 + 4 * x, cu, cv, cb + x / 2, cr + x / 2);
        chroma8(r0 + 4 * x + 64, r1 + 4 * x + 64, cu, cv, cb + x / 2 + 8, cr + x / 2 + 8);
    }
    rowPairPlain(p, n, w);
}

} // namespace

extern const YuvConversionKernels kYuvConversionAvx2 = {rowPairAvx2};

} // namespace quorbel
