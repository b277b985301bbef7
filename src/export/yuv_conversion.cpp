#include "export/yuv_conversion.h"

#include "render/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quorbel {

namespace {

// Coefficients in 15 fractional bits, so that they fit the signed 16-bit
// multipliers of the vector code; the scalar code uses the same ones and both
// give identical results.
struct Coefficients {
    int yr, yg, yb;
    int ur, ug, ub;
    int vr, vg, vb;
};

Coefficients coefficients()
{
    constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
    constexpr double ys = 219.0 / 255.0, cs = 224.0 / 255.0;
    const auto fx = [](double v) { return static_cast<int>(std::lround(v * 32768)); };
    return {fx(ys * kr),
            fx(ys * kg),
            fx(ys * kb),
            fx(-cs * kr / (2 - 2 * kb)),
            fx(-cs * kg / (2 - 2 * kb)),
            fx(cs * (1 - kb) / (2 - 2 * kb)),
            fx(cs * (1 - kr) / (2 - 2 * kr)),
            fx(-cs * kg / (2 - 2 * kr)),
            fx(-cs * kb / (2 - 2 * kr))};
}

inline uint8_t lumaOf(const Coefficients& k, const uint8_t* px)
{
    // At most 219 · 32768 + 16384 before the shift: never above 235.
    return static_cast<uint8_t>(16 + ((k.yr * px[2] + k.yg * px[1] + k.yb * px[0] + 16384) >> 15));
}

inline uint8_t clip(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Sums of four pixels: the shift divides by 4 · 32768.
inline void chromaOf(const Coefficients& k, int sr, int sg, int sb, uint8_t& cb, uint8_t& cr)
{
    cb = clip(128 + ((k.ur * sr + k.ug * sg + k.ub * sb + 65536) >> 17));
    cr = clip(128 + ((k.vr * sr + k.vg * sg + k.vb * sb + 65536) >> 17));
}

// Columns [x, w) of a pair of rows, x even.
void rowPairScalar(const Coefficients& k, const uint8_t* r0, const uint8_t* r1, bool two, uint8_t* l0, uint8_t* l1,
                   uint8_t* cb, uint8_t* cr, int x, int w)
{
    for (int i = x; i < w; ++i) {
        l0[i] = lumaOf(k, r0 + 4 * i);
        if (two)
            l1[i] = lumaOf(k, r1 + 4 * i);
    }
    for (int x0 = x; x0 < w; x0 += 2) {
        const int x1 = std::min(w - 1, x0 + 1);
        const uint8_t *a0 = r0 + 4 * x0, *a1 = r0 + 4 * x1, *b0 = r1 + 4 * x0, *b1 = r1 + 4 * x1;
        chromaOf(k, a0[2] + a1[2] + b0[2] + b1[2], a0[1] + a1[1] + b0[1] + b1[1], a0[0] + a1[0] + b0[0] + b1[0],
                 cb[x0 / 2], cr[x0 / 2]);
    }
}

#if defined(__SSE2__)

// Sums the four 32-bit lanes of each of a, b, c, d: [Σa, Σb, Σc, Σd].
inline __m128i laneSums(__m128i a, __m128i b, __m128i c, __m128i d)
{
    const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
    return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// Lumas of 4 pixels (16 bytes of BGRA) as 32-bit lanes.
inline __m128i luma4(__m128i px, __m128i coef, __m128i round)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(px, zero), coef); // [B0·yb+G0·yg, R0·yr, B1…, R1…]
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(px, zero), coef);
    const __m128i even = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(hi), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i odd = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(hi), _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(even, odd), round), 15);
}

// 16 lumas of 64 bytes of BGRA, stored with the offset of 16.
inline void luma16(const Coefficients& k, const uint8_t* row, uint8_t* line)
{
    const __m128i coef = _mm_setr_epi16(static_cast<short>(k.yb), static_cast<short>(k.yg),
                                        static_cast<short>(k.yr), 0, static_cast<short>(k.yb),
                                        static_cast<short>(k.yg), static_cast<short>(k.yr), 0);
    const __m128i round = _mm_set1_epi32(16384);
    const auto* p = reinterpret_cast<const __m128i*>(row);
    const __m128i y0 = luma4(_mm_loadu_si128(p), coef, round);
    const __m128i y1 = luma4(_mm_loadu_si128(p + 1), coef, round);
    const __m128i y2 = luma4(_mm_loadu_si128(p + 2), coef, round);
    const __m128i y3 = luma4(_mm_loadu_si128(p + 3), coef, round);
    const __m128i w = _mm_add_epi16(_mm_packs_epi32(y0, y1), _mm_set1_epi16(16));
    const __m128i v = _mm_add_epi16(_mm_packs_epi32(y2, y3), _mm_set1_epi16(16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line), _mm_packus_epi16(w, v));
}

// Cb and Cr of the four 2 × 2 blocks under 8 pixels of two rows, as 32-bit lanes.
inline void chroma4(const uint8_t* r0, const uint8_t* r1, __m128i cu, __m128i cv, __m128i& cb, __m128i& cr)
{
    const __m128i zero = _mm_setzero_si128();
    const auto* a = reinterpret_cast<const __m128i*>(r0);
    const auto* b = reinterpret_cast<const __m128i*>(r1);
    const __m128i a0 = _mm_loadu_si128(a), a1 = _mm_loadu_si128(a + 1);
    const __m128i b0 = _mm_loadu_si128(b), b1 = _mm_loadu_si128(b + 1);
    // Each holds one block: both pixels of both rows, per channel in 16 bits.
    const __m128i s0 = _mm_add_epi16(_mm_unpacklo_epi8(a0, zero), _mm_unpacklo_epi8(b0, zero));
    const __m128i s1 = _mm_add_epi16(_mm_unpackhi_epi8(a0, zero), _mm_unpackhi_epi8(b0, zero));
    const __m128i s2 = _mm_add_epi16(_mm_unpacklo_epi8(a1, zero), _mm_unpacklo_epi8(b1, zero));
    const __m128i s3 = _mm_add_epi16(_mm_unpackhi_epi8(a1, zero), _mm_unpackhi_epi8(b1, zero));
    const __m128i round = _mm_set1_epi32(65536);
    const __m128i bias = _mm_set1_epi32(128);
    cb = _mm_add_epi32(
        _mm_srai_epi32(_mm_add_epi32(laneSums(_mm_madd_epi16(s0, cu), _mm_madd_epi16(s1, cu),
                                              _mm_madd_epi16(s2, cu), _mm_madd_epi16(s3, cu)),
                                     round),
                       17),
        bias);
    cr = _mm_add_epi32(
        _mm_srai_epi32(_mm_add_epi32(laneSums(_mm_madd_epi16(s0, cv), _mm_madd_epi16(s1, cv),
                                              _mm_madd_epi16(s2, cv), _mm_madd_epi16(s3, cv)),
                                     round),
                       17),
        bias);
}

// Columns [x, n) of a pair of rows, x even, n - x a multiple of 16, as many
// as fit in w; returns n.
int rowPairVector(const Coefficients& k, const uint8_t* r0, const uint8_t* r1, bool two, uint8_t* l0, uint8_t* l1,
                  uint8_t* cb, uint8_t* cr, int x, int w)
{
    const int n = x + (w - x) / 16 * 16;
    const __m128i cu = _mm_setr_epi16(static_cast<short>(k.ub), static_cast<short>(k.ug),
                                      static_cast<short>(k.ur), 0, static_cast<short>(k.ub),
                                      static_cast<short>(k.ug), static_cast<short>(k.ur), 0);
    const __m128i cv = _mm_setr_epi16(static_cast<short>(k.vb), static_cast<short>(k.vg),
                                      static_cast<short>(k.vr), 0, static_cast<short>(k.vb),
                                      static_cast<short>(k.vg), static_cast<short>(k.vr), 0);
    for (; x < n; x += 16) {
        luma16(k, r0 + 4 * x, l0 + x);
        if (two)
            luma16(k, r1 + 4 * x, l1 + x);
        __m128i b0, c0, b1, c1;
        chroma4(r0 + 4 * x, r1 + 4 * x, cu, cv, b0, c0);
        chroma4(r0 + 4 * x + 32, r1 + 4 * x + 32, cu, cv, b1, c1);
        const __m128i bb = _mm_packs_epi32(b0, b1), cc = _mm_packs_epi32(c0, c1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + x / 2), _mm_packus_epi16(bb, bb));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + x / 2), _mm_packus_epi16(cc, cc));
    }
    return n;
}

#endif

#if defined(__x86_64__)
// The same sums as the SSE2 code, 32 pixels a step: the same products in the
// same order, so the same bytes.
#pragma GCC push_options
#pragma GCC target("avx2")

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
inline void luma32(__m256i coef, const uint8_t* row, uint8_t* line)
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
inline void chroma8(const uint8_t* r0, const uint8_t* r1, __m256i cu, __m256i cv, uint8_t* cb, uint8_t* cr)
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
    auto store = [&](__m256i c, uint8_t* out) {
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

// Columns [0, n) of a pair of rows, n a multiple of 32; returns n.
int rowPairAvx2(const Coefficients& k, const uint8_t* r0, const uint8_t* r1, bool two, uint8_t* l0, uint8_t* l1,
                uint8_t* cb, uint8_t* cr, int w)
{
    const int n = w / 32 * 32;
    const __m256i cy = pairs(k.yb, k.yg, k.yr), cu = pairs(k.ub, k.ug, k.ur), cv = pairs(k.vb, k.vg, k.vr);
    for (int x = 0; x < n; x += 32) {
        luma32(cy, r0 + 4 * x, l0 + x);
        if (two)
            luma32(cy, r1 + 4 * x, l1 + x);
        chroma8(r0 + 4 * x, r1 + 4 * x, cu, cv, cb + x / 2, cr + x / 2);
        chroma8(r0 + 4 * x + 64, r1 + 4 * x + 64, cu, cv, cb + x / 2 + 8, cr + x / 2 + 8);
    }
    return n;
}

#pragma GCC pop_options
#endif

} // namespace

void bgraToYuv420(const av::VideoFrame& src, av::VideoFrame& dst)
{
    const int w = std::min(src.width(), dst.width()), h = std::min(src.height(), dst.height());
    if (src.format() != av::PixelFormat::bgra || dst.format() != av::PixelFormat::yuv420p || w <= 0 || h <= 0)
        return;
    const Coefficients k = coefficients();
    const int pairs = (h + 1) / 2;
    parallelRows(0, pairs, [&](int a, int b) {
        for (int p = a; p < b; ++p) {
            const int y0 = 2 * p, y1 = std::min(h - 1, y0 + 1);
            const uint8_t* r0 = src.plane(0) + static_cast<ptrdiff_t>(y0) * src.stride(0);
            const uint8_t* r1 = src.plane(0) + static_cast<ptrdiff_t>(y1) * src.stride(0);
            uint8_t* l0 = dst.plane(0) + static_cast<ptrdiff_t>(y0) * dst.stride(0);
            uint8_t* l1 = dst.plane(0) + static_cast<ptrdiff_t>(y1) * dst.stride(0);
            uint8_t* cb = dst.plane(1) + static_cast<ptrdiff_t>(p) * dst.stride(1);
            uint8_t* cr = dst.plane(2) + static_cast<ptrdiff_t>(p) * dst.stride(2);
            int x = 0;
#if defined(__x86_64__)
            if (cpuHasAvx2())
                x = rowPairAvx2(k, r0, r1, y1 != y0, l0, l1, cb, cr, w);
#endif
#if defined(__SSE2__)
            x = rowPairVector(k, r0, r1, y1 != y0, l0, l1, cb, cr, x, w);
#endif
            rowPairScalar(k, r0, r1, y1 != y0, l0, l1, cb, cr, x, w);
        }
    }, static_cast<std::int64_t>(w) * 2);
    dst.setTime(src.pts(), src.timeBase());
}

} // namespace quorbel
