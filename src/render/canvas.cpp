#include "render/canvas.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUORBEL_CANVAS_AVX2 1
#endif

#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>
#include <new>
#include <vector>

namespace quorbel {

namespace {

inline float clamp01(double v)
{
    if (!(v > 0))
        return 0; // NaN too
    return v >= 1 ? 1.0f : float(v);
}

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

// Pixel-index limits of a y-up interval [lo, hi) clipped to a canvas range.
inline bool finiteAll(std::initializer_list<double> vs)
{
    for (double v : vs)
        if (!std::isfinite(v))
            return false;
    return true;
}

// floor/ceil of a coordinate that is known finite, limited to a safe int range.
inline int floorInt(double v) { return int(std::clamp(std::floor(v), -1.0e8, 1.0e8)); }
inline int ceilInt(double v) { return int(std::clamp(std::ceil(v), -1.0e8, 1.0e8)); }

} // namespace

void axisTaps(std::vector<BilinearTap>& out, int begin, int end, double s, double t, double srcOrigin, int lo, int hi)
{
    out.resize(std::size_t(std::max(0, end - begin)));
    for (int X = begin; X < end; ++X) {
        const double u = (X + 0.5 - t) / s - srcOrigin - 0.5;
        const double fl = std::floor(u);
        int i0 = floorInt(fl);
        float w = float(u - fl);
        int i1 = i0 + 1;
        if (i0 < lo) {
            i0 = i1 = lo;
            w = 0;
        } else if (i1 > hi) {
            i0 = i1 = hi;
            w = 0;
        }
        out[std::size_t(X - begin)] = {i0, i1, w};
    }
}

namespace {
// One pixel of blendLine.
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

namespace {

// Sampling in fixed point, shared by the scaled drawings below. A sample of
// an output pixel mixes two source pixels of each of two source rows; the
// mean of n such samples is taken per channel in integers and divided once.

// The two source pixels j, j + 1 of one output column (both inside the
// source row) and their weights: j's in the low half, j + 1's in the high
// half, each ≤ 4096 and together at most 4096.
struct PairTap {
    int j;
    std::int32_t w;
};

// The pair that gives pixel i0 weight wa and pixel i0 + 1 weight wb in a row
// `width` ≥ 2 pixels wide; a pixel outside the row must have weight 0.
PairTap pairTap(int i0, std::int32_t wa, std::int32_t wb, int width)
{
    if (i0 >= 0 && i0 + 1 < width)
        return {i0, wa | (wb << 16)};
    if (i0 == width - 1)
        return {i0 - 1, wa << 16};
    if (i0 == -1)
        return {0, wb};
    return {0, 0};
}

// One sample's two source rows for an output row and their weights (the
// first row's in the low half, the second's in the high half).
struct SampleRows {
    const std::uint32_t* r0;
    const std::uint32_t* r1;
    std::int32_t wy;
};

// Up to this many samples the vertical weights have the horizontal ones'
// 12 bits; more get 8 bits (see LineSampler::unit).
constexpr std::size_t kFineSamples = 16;

// The mean of the samples of a line, one pixel at a time: per channel, each
// row mixes its two pixels with the 12-bit horizontal weights (≤ 255 · 4096
// < 2^20), drops 5 fractional bits so that both rows fit signed 16 bits, and
// the two rows are weighted vertically; the sum over the samples is scaled
// once. With `over` the mean is not stored but composited (source-over, in
// float before rounding) on the line. averageLineAvx2 does exactly the same.
void averageLine(const SampleRows* rows, const std::vector<std::vector<PairTap>>& cols, float scale, bool over,
                 std::vector<std::int64_t>& acc, std::uint32_t* line, int aw)
{
    acc.assign(std::size_t(aw) * 4, 0);
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const std::uint32_t *r0 = rows[i].r0, *r1 = rows[i].r1;
        const std::int32_t wy0 = rows[i].wy & 0xffff, wy1 = rows[i].wy >> 16;
        const PairTap* ct = cols[i].data();
        for (int x = 0; x < aw; ++x) {
            const std::int32_t wa = ct[x].w & 0xffff, wb = ct[x].w >> 16;
            const std::size_t j = std::size_t(ct[x].j);
            const std::uint32_t a = r0[j], b = r0[j + 1], c = r1[j], d = r1[j + 1];
            std::int64_t* o = acc.data() + std::size_t(x) * 4;
            for (int ch = 0; ch < 4; ++ch) {
                const int sh = ch * 8;
                const std::int32_t top = std::int32_t((a >> sh) & 0xff) * wa + std::int32_t((b >> sh) & 0xff) * wb;
                const std::int32_t bot = std::int32_t((c >> sh) & 0xff) * wa + std::int32_t((d >> sh) & 0xff) * wb;
                o[ch] += (top >> 5) * wy0 + (bot >> 5) * wy1;
            }
        }
    }
    for (int x = 0; x < aw; ++x) {
        const std::int64_t* o = acc.data() + std::size_t(x) * 4;
        float v[4];
        for (int ch = 0; ch < 4; ++ch)
            v[ch] = float(o[ch]) * scale;
        if (over) {
            const float k = 1.0f - v[3] * (1.0f / 255.0f);
            for (int ch = 0; ch < 4; ++ch)
                v[ch] = v[ch] + float((line[x] >> (8 * ch)) & 0xff) * k;
        }
        std::uint32_t px = 0;
        for (int ch = 0; ch < 4; ++ch)
            px |= std::uint32_t(std::clamp(std::lrint(v[ch]), 0L, 255L)) << (8 * ch);
        line[x] = px;
    }
}

// Samples the vector path sums in 32 bits, at most: each adds < 2^23 (with
// 8-bit vertical weights) per channel.
constexpr std::size_t kMaxFixedSamples = 256;

// A plan entry: how one sample reads one step of eight output pixels.
//   [0, 8)   pixels 0..3 as column pairs j, j + 1: vpermd indices into eight
//            source pixels loaded from the step's first column, which rides in
//            the bits above the low three (vpermd reads only those), or, for a
//            step whose pairs spread wider, columns 0..3 to gather from;
//   [8, 16)  the same for pixels 4..7;
//   [16, 24) the pairs' weights in the order of pixels 0 1 4 5 2 3 6 7, so
//            that each pair vector's weights are an in-lane broadcast.
constexpr std::size_t kPlanEntry = 24;

#if defined(QUORBEL_CANVAS_AVX2)
// One bilinear sample of two pixels (one pair per 128-bit half) from the
// pairs of the top (t) and bottom (u) rows, summed as averageLine sums it.
__attribute__((target("avx2"))) inline __m256i sampleAvx2(__m256i t, __m256i u, __m256i expand, __m256i wx,
                                                          __m256i wy)
{
    const __m256i h0 = _mm256_madd_epi16(_mm256_shuffle_epi8(t, expand), wx);
    const __m256i h1 = _mm256_madd_epi16(_mm256_shuffle_epi8(u, expand), wx);
    return _mm256_madd_epi16(_mm256_blend_epi16(_mm256_srli_epi32(h0, 5), _mm256_slli_epi32(h1, 11), 0xaa), wy);
}

// m (two pixels, one per 128-bit half) over the two pixels in px's low bytes.
__attribute__((target("avx2"))) inline __m256 overMeanAvx2(__m256 m, __m128i px)
{
    const __m256 k = _mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(_mm256_permute_ps(m, 0xff), _mm256_set1_ps(1.0f / 255.0f)));
    return _mm256_add_ps(m, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(px)), k));
}

// Source-over in float of the means m0..m3 (pixels 0 | 2, 1 | 3, 4 | 6, 5 | 7)
// on the eight pixels d, as averageLine does it.
__attribute__((target("avx2"))) inline void overMeansAvx2(__m256& m0, __m256& m1, __m256& m2, __m256& m3, __m256i d)
{
    const __m256i split = _mm256_permutevar8x32_epi32(d, _mm256_setr_epi32(0, 2, 1, 3, 4, 6, 5, 7));
    const __m128i lo = _mm256_castsi256_si128(split), hi = _mm256_extracti128_si256(split, 1);
    m0 = overMeanAvx2(m0, lo);
    m1 = overMeanAvx2(m1, _mm_srli_si128(lo, 8));
    m2 = overMeanAvx2(m2, hi);
    m3 = overMeanAvx2(m3, _mm_srli_si128(hi, 8));
}

// averageLine eight pixels a step; `gathered` marks the steps whose pairs
// are gathered. `aw` is the line's width: with kOver the pixels past it are
// not touched.
template <bool kOver>
__attribute__((target("avx2"))) void averageLineAvx2(const SampleRows* rows, int n, const std::int32_t* plan,
                                                     const std::uint8_t* gathered, int aw, float meanScale,
                                                     std::uint32_t* line)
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
    const __m256 scale = _mm256_set1_ps(meanScale);
    const int steps = (aw + 7) / 8;
    for (int b = 0; b < steps; ++b) {
        __m256i acc0 = _mm256_setzero_si256(), acc1 = acc0, acc2 = acc0, acc3 = acc0;
        const std::int32_t* p = plan + std::size_t(b) * std::size_t(n) * kPlanEntry;
        const bool gather = gathered[b] != 0;
        for (int i = 0; i < n; ++i, p += kPlanEntry) {
            const __m256i wts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16));
            const __m256i w0 = _mm256_shuffle_epi32(wts, 0x00), w1 = _mm256_shuffle_epi32(wts, 0x55);
            const __m256i w2 = _mm256_shuffle_epi32(wts, 0xaa), w3 = _mm256_shuffle_epi32(wts, 0xff);
            __m256i tA, tB, uA, uB;
            if (!gather) {
                const __m256i pairsA = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
                const __m256i pairsB = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8));
                const std::size_t first = std::size_t(p[0] >> 3);
                const __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[i].r0 + first));
                const __m256i bottom = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[i].r1 + first));
                tA = _mm256_permutevar8x32_epi32(top, pairsA);
                tB = _mm256_permutevar8x32_epi32(top, pairsB);
                uA = _mm256_permutevar8x32_epi32(bottom, pairsA);
                uB = _mm256_permutevar8x32_epi32(bottom, pairsB);
            } else {
                const __m128i idxA = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const __m128i idxB = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
                const auto* top = reinterpret_cast<const long long*>(rows[i].r0);
                const auto* bottom = reinterpret_cast<const long long*>(rows[i].r1);
                tA = _mm256_i32gather_epi64(top, idxA, 4);
                tB = _mm256_i32gather_epi64(top, idxB, 4);
                uA = _mm256_i32gather_epi64(bottom, idxA, 4);
                uB = _mm256_i32gather_epi64(bottom, idxB, 4);
            }
            const __m256i wy = _mm256_set1_epi32(rows[i].wy);
            acc0 = _mm256_add_epi32(acc0, sampleAvx2(tA, uA, expandLo, w0, wy));
            acc1 = _mm256_add_epi32(acc1, sampleAvx2(tA, uA, expandHi, w1, wy));
            acc2 = _mm256_add_epi32(acc2, sampleAvx2(tB, uB, expandLo, w2, wy));
            acc3 = _mm256_add_epi32(acc3, sampleAvx2(tB, uB, expandHi, w3, wy));
        }
        std::uint32_t* out = line + std::size_t(b) * 8;
        std::uint32_t part[8]; // the last, partial step of a composite
        const int count = std::min(8, aw - b * 8);
        if constexpr (kOver) {
            const __m256i any = _mm256_or_si256(_mm256_or_si256(acc0, acc1), _mm256_or_si256(acc2, acc3));
            if (_mm256_testz_si256(any, any))
                continue; // nothing to draw
            if (count < 8) {
                std::copy(out, out + count, part);
                out = part;
            }
        }
        __m256 m0 = _mm256_mul_ps(_mm256_cvtepi32_ps(acc0), scale), m1 = _mm256_mul_ps(_mm256_cvtepi32_ps(acc1), scale);
        __m256 m2 = _mm256_mul_ps(_mm256_cvtepi32_ps(acc2), scale), m3 = _mm256_mul_ps(_mm256_cvtepi32_ps(acc3), scale);
        if constexpr (kOver)
            overMeansAvx2(m0, m1, m2, m3, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out)));
        const __m256i p01 = _mm256_packs_epi32(_mm256_cvtps_epi32(m0), _mm256_cvtps_epi32(m1)); // 0 1 | 2 3
        const __m256i p45 = _mm256_packs_epi32(_mm256_cvtps_epi32(m2), _mm256_cvtps_epi32(m3)); // 4 5 | 6 7
        const __m256i px = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(p01, p45), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), px);
        if (kOver && count < 8)
            std::copy(part, part + count, line + std::size_t(b) * 8);
    }
}

// overInt of four pixels in 16-bit lanes; `alpha` spreads each pixel's alpha
// over its lanes.
__attribute__((target("avx2"))) inline __m256i overHalfAvx2(__m256i d16, __m256i s16, __m256i alpha)
{
    const __m256i k = _mm256_sub_epi16(_mm256_set1_epi16(255), _mm256_shuffle_epi8(s16, alpha));
    const __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(d16, k), _mm256_set1_epi16(128));
    return _mm256_add_epi16(_mm256_srli_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 8)), 8), s16);
}

// overInt of eight pixels: d·(255 − s.a)/255 rounded, plus s, saturated.
__attribute__((target("avx2"))) inline __m256i overAvx2(__m256i d, __m256i s)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alpha = _mm256_setr_epi8(6, -1, 6, -1, 6, -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1, 6, -1, 6, -1,
                                           6, -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1);
    const __m256i lo = overHalfAvx2(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero), alpha);
    const __m256i hi = overHalfAvx2(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero), alpha);
    return _mm256_packus_epi16(lo, hi);
}

// overInt over n pixels, eight at a time; returns how many were done.
__attribute__((target("avx2"))) int overLineAvx2(std::uint32_t* d, const std::uint32_t* s, int n)
{
    const __m256i alpha = _mm256_set1_epi32(int(0xff000000u));
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        if (_mm256_testz_si256(p, p))
            continue; // transparent
        auto* out = reinterpret_cast<__m256i*>(d + x);
        _mm256_storeu_si256(out, _mm256_testc_si256(p, alpha) ? p : overAvx2(_mm256_loadu_si256(out), p));
    }
    return x;
}

// blendLine eight pixels at a time; returns how many were done.
__attribute__((target("avx2"))) int blendLineAvx2(std::uint32_t* d, const std::uint32_t* line, const float* cov,
                                                  int n)
{
    const __m256 one = _mm256_set1_ps(1.0f), none = _mm256_setzero_ps();
    const __m256i alpha = _mm256_set1_epi32(int(0xff000000u));
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256 c = _mm256_loadu_ps(cov + x);
        if (_mm256_movemask_ps(_mm256_cmp_ps(c, one, _CMP_GE_OQ)) != 0xff) {
            if (_mm256_movemask_ps(_mm256_cmp_ps(c, none, _CMP_LE_OQ)) != 0xff)
                for (int i = x; i < x + 8; ++i)
                    blendPixel(d[i], line[i], cov[i]);
            continue;
        }
        // Wholly covered: a plain source-over.
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + x));
        if (_mm256_testz_si256(p, p))
            continue;
        auto* out = reinterpret_cast<__m256i*>(d + x);
        _mm256_storeu_si256(out, _mm256_testc_si256(p, alpha) ? p : overAvx2(_mm256_loadu_si256(out), p));
    }
    return x;
}
#endif

// overInt over n pixels.
void overLine(std::uint32_t* d, const std::uint32_t* s, int n)
{
    int x = 0;
#if defined(QUORBEL_CANVAS_AVX2)
    if (cpuHasAvx2())
        x = overLineAvx2(d, s, n);
#endif
    for (; x < n; ++x)
        d[x] = overInt(d[x], s[x]);
}

// Averages n samples of a source into lines of output: the column pairs of
// every sample are laid out once, each row then takes its SampleRows.
class LineSampler {
public:
    // cols: per sample, the pairs of the line's columns in a source `width`
    // ≥ 2 pixels wide; `unit` the sum of each sample's vertical weights.
    LineSampler(std::vector<std::vector<PairTap>> cols, int width, std::int32_t unit)
        : cols_(std::move(cols)), n_(cols_.size()), aw_(n_ ? int(cols_[0].size()) : 0),
          scale_(1.0f / (float(n_) * float(unit) * 128.0f))
    {
#if defined(QUORBEL_CANVAS_AVX2)
        simd_ = n_ <= kMaxFixedSamples && cpuHasAvx2();
        if (simd_)
            plan(width);
#else
        (void)width;
#endif
    }
    // The vertical weights' sum for n samples: 12 bits up to kFineSamples,
    // else 8 bits, so that the 32-bit sums of up to 256 samples cannot overflow.
    static std::int32_t unit(std::size_t n) { return n <= kFineSamples ? 4096 : 256; }
    // The line buffer must hold the width rounded up to eight pixels.
    std::size_t lineSize() const { return std::size_t(aw_ + 7) / 8 * 8; }
    // The mean of the samples into `line`, or with Over composited over it
    // (the width's pixels only).
    template <bool Over>
    void sample(const SampleRows* rows, std::uint32_t* line, std::vector<std::int64_t>& scratch) const
    {
#if defined(QUORBEL_CANVAS_AVX2)
        if (simd_) {
            averageLineAvx2<Over>(rows, int(n_), plan_.data(), gathered_.data(), aw_, scale_, line);
            return;
        }
#endif
        averageLine(rows, cols_, scale_, Over, scratch, line, aw_);
    }

private:
    void plan(int width);

    std::vector<std::vector<PairTap>> cols_;
    std::size_t n_;
    int aw_;
    float scale_;
    bool simd_ = false;
    std::vector<std::int32_t> plan_;
    std::vector<std::uint8_t> gathered_;
};

void LineSampler::plan(int width)
{
    const int steps = (aw_ + 7) / 8;
    plan_.assign(std::size_t(steps) * n_ * kPlanEntry, 0);
    gathered_.assign(std::size_t(steps), 0);
    constexpr int weightSlot[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    for (int b = 0; b < steps; ++b) {
        // A step loads eight source pixels when every sample's pairs fit in
        // them; the padding past the line's end reads pixels 0 and 1.
        auto tap = [&](std::size_t i, int k) {
            const int x = b * 8 + k;
            return x < aw_ ? cols_[i][std::size_t(x)] : PairTap {0, 0};
        };
        bool wide = width < 8;
        for (std::size_t i = 0; i < n_ && !wide; ++i) {
            int lo = INT_MAX, hi = INT_MIN;
            for (int k = 0; k < 8; ++k) {
                lo = std::min(lo, tap(i, k).j);
                hi = std::max(hi, tap(i, k).j);
            }
            wide = hi + 1 - lo > 7;
        }
        gathered_[std::size_t(b)] = wide ? 1 : 0;
        for (std::size_t i = 0; i < n_; ++i) {
            std::int32_t* p = plan_.data() + (std::size_t(b) * n_ + i) * kPlanEntry;
            int first = INT_MAX;
            for (int k = 0; k < 8; ++k)
                first = std::min(first, tap(i, k).j);
            first = std::min(first, width - 8);
            for (int k = 0; k < 8; ++k) {
                const PairTap t = tap(i, k);
                const int slot = (k < 4 ? 0 : 8) + (k % 4) * (wide ? 1 : 2);
                if (wide) {
                    p[slot] = t.j;
                } else {
                    p[slot] = first * 8 + (t.j - first);
                    p[slot + 1] = p[slot] + 1;
                }
                p[16 + weightSlot[k]] = t.w;
            }
        }
    }
}

} // namespace

void blendLine(std::uint32_t* d, const std::uint32_t* line, const float* cov, int n)
{
    int x = 0;
#if defined(QUORBEL_CANVAS_AVX2)
    if (cpuHasAvx2())
        x = blendLineAvx2(d, line, cov, n);
#endif
#if defined(__SSE2__)
    // Inside a card the pixels are opaque and wholly covered: they replace
    // what is under them, four at a time.
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
    for (; x + 4 <= n; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
        const int whole = _mm_movemask_ps(_mm_cmpge_ps(_mm_loadu_ps(cov + x), one));
        const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(p, alpha), alpha));
        if (whole == 0xf && opaque == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), p);
            continue;
        }
        for (int i = x; i < x + 4; ++i)
            blendPixel(d[i], line[i], cov[i]);
    }
#endif
    for (; x < n; ++x) {
        const float k = cov[x];
        if (k <= 0)
            continue;
        const std::uint32_t p = line[x];
        if (k >= 1) {
            d[x] = overInt(d[x], p);
            continue;
        }
        d[x] = over(d[x], float(p & 0xff) * k, float((p >> 8) & 0xff) * k, float((p >> 16) & 0xff) * k,
                    float(p >> 24) * k);
    }
}

bool cpuHasAvx2()
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return yes;
#else
    return false;
#endif
}

bool bitmapSizeAllowed(std::int64_t w, std::int64_t h)
{
    return w >= 1 && h >= 1 && w <= kMaxBitmapSide && h <= kMaxBitmapSide && w * h <= kMaxBitmapPixels;
}

Premul premul(const RGBA& c) { return premulWithAlpha(c, c.a); }

Premul premulWithAlpha(const RGBA& c, double alpha)
{
    const float a = clamp01(alpha);
    return Premul {clamp01(c.b) * a, clamp01(c.g) * a, clamp01(c.r) * a, a};
}

Canvas Canvas::wrap(QImage& image, int x0, int y0)
{
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return {};
    return Canvas {image.bits(), image.width(), image.height(), image.bytesPerLine(), x0, y0};
}

Canvas Canvas::wrapConst(const QImage& image, int x0, int y0)
{
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return {};
    // Read-only use: constBits() never detaches.
    return Canvas {const_cast<uchar*>(image.constBits()), image.width(), image.height(), image.bytesPerLine(), x0, y0};
}

QImage newBitmap(std::int64_t w, std::int64_t h)
{
    if (!bitmapSizeAllowed(w, h))
        return {};
    try {
        QImage img(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
        if (img.isNull())
            return {};
        img.fill(Qt::transparent);
        return img;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool AxisMap::isFinite() const
{
    return finiteAll({sx, sy, tx, ty}) && sx != 0 && sy != 0;
}

void parallelRows(int begin, int end, const std::function<void(int, int)>& fn, std::int64_t rowCost)
{
    if (end <= begin)
        return;
    const int n = end - begin;
    const int threads = std::max(1, cv::getNumThreads());
    constexpr std::int64_t kSmallJob = 1 << 15; // pixels
    if (threads == 1 || n < 16 || (rowCost > 0 && rowCost * n < kSmallJob)) {
        fn(begin, end);
        return;
    }
    const int stripes = std::min(n, threads * 4);
    cv::parallel_for_(
        cv::Range(0, stripes),
        [&](const cv::Range& r) {
            const int a = begin + int(std::int64_t(n) * r.start / stripes);
            const int b = begin + int(std::int64_t(n) * r.end / stripes);
            fn(a, b);
        },
        stripes);
}

void fill(const Canvas& dst, Premul c)
{
    if (!dst.valid())
        return;
    const std::uint32_t px = packPixel(c.b * 255, c.g * 255, c.r * 255, c.a * 255);
    for (int r = 0; r < dst.height; ++r) {
        auto* p = reinterpret_cast<std::uint32_t*>(dst.data + qsizetype(r) * dst.stride);
        std::fill(p, p + dst.width, px);
    }
}

void copyPixels(const Canvas& dst, const QImage& src)
{
    if (!dst.valid() || src.width() != dst.width || src.height() != dst.height
        || src.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    const std::size_t bytes = std::size_t(dst.width) * 4;
    parallelRows(0, dst.height, [&](int a, int b) {
        for (int r = a; r < b; ++r)
            std::memcpy(dst.data + qsizetype(r) * dst.stride, src.constScanLine(r), bytes);
    }, dst.width);
}

void compositeOver(const Canvas& dst, const QImage& src, const AxisMap& map, float opacity)
{
    if (!dst.valid() || src.isNull() || src.format() != QImage::Format_ARGB32_Premultiplied || !map.isFinite()
        || !(opacity > 0))
        return;
    opacity = std::min(opacity, 1.0f);
    const int sw = src.width(), sh = src.height();
    const double xa = map.tx, xb = map.tx + map.sx * sw;
    const double ya = map.ty, yb = map.ty + map.sy * sh;
    if (!finiteAll({xb, yb}))
        return;
    const QRect area = QRect(QPoint(floorInt(std::min(xa, xb)), floorInt(std::min(ya, yb))),
                             QPoint(ceilInt(std::max(xa, xb)) - 1, ceilInt(std::max(ya, yb)) - 1))
                           .intersected(dst.bounds());
    if (area.isEmpty())
        return;

    // Integer placement at full strength: a straight blend, no resampling.
    if (map.sx == 1 && map.sy == 1 && map.tx == std::floor(map.tx) && map.ty == std::floor(map.ty) && opacity == 1.0f) {
        const int ox = int(map.tx), oy = int(map.ty);
        parallelRows(area.y(), area.bottom() + 1, [&](int ya, int yb) {
            for (int y = ya; y < yb; ++y) {
                const auto* s = reinterpret_cast<const std::uint32_t*>(src.constScanLine(sh - 1 - (y - oy)));
                overLine(dst.pixels(y) + (area.x() - dst.x0), s + (area.x() - ox), area.width());
            }
        }, area.width());
        return;
    }

    // Bilinear with transparent outside: a tap past the edge has weight 0.
    // The fade rides on the vertical weights. A source one pixel wide is read
    // through a copy two pixels wide whose second column is never weighted.
    const int aw = area.width();
    const int pw = std::max(sw, 2);
    std::vector<std::uint32_t> narrow;
    if (sw == 1) {
        narrow.assign(std::size_t(sh) * 2, 0);
        for (int r = 0; r < sh; ++r)
            narrow[std::size_t(r) * 2] = *reinterpret_cast<const std::uint32_t*>(src.constScanLine(r));
    }
    auto srcRow = [&](int j) {
        return sw == 1 ? narrow.data() + std::size_t(sh - 1 - j) * 2
                       : reinterpret_cast<const std::uint32_t*>(src.constScanLine(sh - 1 - j));
    };
    struct Tap {
        int i0;
        float w;
    };
    auto tap = [](int X, double s, double t) {
        const double u = (X + 0.5 - t) / s - 0.5;
        const double fl = std::floor(u);
        return Tap {floorInt(fl), float(u - fl)};
    };
    std::vector<std::vector<PairTap>> cols(1, std::vector<PairTap>(std::size_t(aw)));
    for (int x = 0; x < aw; ++x) {
        const Tap c = tap(area.x() + x, map.sx, map.tx);
        const std::int32_t wb = std::int32_t(c.w * 4096.0f + 0.5f);
        cols[0][std::size_t(x)] = pairTap(c.i0, c.i0 >= 0 && c.i0 < sw ? 4096 - wb : 0,
                                          c.i0 + 1 >= 0 && c.i0 + 1 < sw ? wb : 0, pw);
    }
    const LineSampler sampler(std::move(cols), pw, 4096);
    const float total = float(std::int32_t(opacity * 4096.0f + 0.5f));

    parallelRows(area.y(), area.bottom() + 1, [&](int ya, int yb) {
        std::vector<std::int64_t> scratch;
        for (int y = ya; y < yb; ++y) {
            const Tap r = tap(y, map.sy, map.ty);
            const bool in0 = r.i0 >= 0 && r.i0 < sh, in1 = r.i0 + 1 >= 0 && r.i0 + 1 < sh;
            const std::int32_t w1 = in1 ? std::int32_t(r.w * total + 0.5f) : 0;
            const std::int32_t w0 = in0 ? std::int32_t(total) - std::int32_t(r.w * total + 0.5f) : 0;
            if (w0 == 0 && w1 == 0)
                continue;
            const SampleRows rows {srcRow(in0 ? r.i0 : r.i0 + 1), srcRow(in1 ? r.i0 + 1 : r.i0), w0 | (w1 << 16)};
            sampler.sample<true>(&rows, dst.pixels(y) + (area.x() - dst.x0), scratch);
        }
    }, std::int64_t(aw) * 4);
}

RoundedRectCoverage::RoundedRectCoverage(const QRectF& rect, double radius)
{
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    if (!finiteAll({x, y, w, h}) || !(w > 0) || !(h > 0) || std::abs(x) > 1e7 || std::abs(y) > 1e7 || w > 1e7
        || h > 1e7)
        return;
    minX_ = x;
    minY_ = y;
    maxX_ = x + w;
    maxY_ = y + h;
    const double rr = std::isnan(radius) ? 0.0 : radius;
    r_ = std::clamp(rr, 0.0, std::min(w, h) * 0.5);
    bounds_ = QRect(QPoint(floorInt(minX_), floorInt(minY_)), QPoint(ceilInt(maxX_) - 1, ceilInt(maxY_) - 1));
}

float RoundedRectCoverage::at(int x, int y) const
{
    const double hx = std::clamp(std::min(x + 1.0, maxX_) - std::max(double(x), minX_), 0.0, 1.0);
    const double hy = std::clamp(std::min(y + 1.0, maxY_) - std::max(double(y), minY_), 0.0, 1.0);
    double cov = hx * hy;
    if (r_ > 0 && cov > 0) {
        const double cx = x + 0.5, cy = y + 0.5;
        const double kx = std::clamp(cx, minX_ + r_, maxX_ - r_);
        const double ky = std::clamp(cy, minY_ + r_, maxY_ - r_);
        if (kx != cx && ky != cy) {
            const double d = std::sqrt((cx - kx) * (cx - kx) + (cy - ky) * (cy - ky));
            cov = std::min(cov, std::clamp(r_ - d + 0.5, 0.0, 1.0));
        }
    }
    return float(cov);
}

void RoundedRectCoverage::row(int y, int xBegin, int xEnd, float* cov) const
{
    if (xEnd <= xBegin)
        return;
    const double hy = std::clamp(std::min(y + 1.0, maxY_) - std::max(double(y), minY_), 0.0, 1.0);
    if (!(hy > 0)) {
        std::fill(cov, cov + (xEnd - xBegin), 0.0f);
        return;
    }
    // The columns between which no corner reaches into this row: there the
    // coverage is the plain box overlap. In a corner row, pixels well inside
    // the corner's circle are whole and those well outside it are empty; only
    // the antialiased band between needs the distance test.
    const double cy = y + 0.5;
    const double dyc = cy - std::clamp(cy, minY_ + r_, maxY_ - r_);
    double inL = std::ceil(minX_ + r_), inR = std::floor(maxX_ - r_); // box-overlap columns [inL, inR)
    double outL = inL, outR = inR;                                    // beyond these: nothing
    if (dyc != 0) {
        const double rin = r_ - 0.5, rout = r_ + 0.5;
        const double win = rin > std::abs(dyc) ? std::sqrt(rin * rin - dyc * dyc) : -1.0;
        const double wout = rout > std::abs(dyc) ? std::sqrt(rout * rout - dyc * dyc) : 0.0;
        // Pixel centres cx with |cx − kx| ≤ win are whole; with ≥ wout, empty.
        inL = win < 0 ? inR : std::ceil(minX_ + r_ - win - 0.5);
        inR = win < 0 ? inL : std::floor(maxX_ - r_ + win + 0.5);
        outL = std::floor(minX_ + r_ - wout - 0.5);
        outR = std::ceil(maxX_ - r_ + wout + 0.5);
    } else {
        outL = inL;
        outR = inR;
    }
    auto col = [&](double v) { return int(std::clamp(v, double(xBegin), double(xEnd))); };
    const int a0 = dyc != 0 ? col(outL) : xBegin, a = std::max(a0, col(inL));
    const int b = std::max(a, col(inR)), b1 = dyc != 0 ? std::max(b, col(outR)) : xEnd;
    for (int x = xBegin; x < a0; ++x)
        cov[x - xBegin] = 0.0f;
    for (int x = a0; x < a; ++x)
        cov[x - xBegin] = at(x, y);
    // Columns wholly inside the rectangle have the row's coverage alone.
    const int fullA = std::clamp(ceilInt(minX_), a, b), fullB = std::clamp(floorInt(maxX_), fullA, b);
    auto box = [&](int x) {
        const double hx = std::clamp(std::min(x + 1.0, maxX_) - std::max(double(x), minX_), 0.0, 1.0);
        cov[x - xBegin] = float(hx * hy);
    };
    for (int x = a; x < fullA; ++x)
        box(x);
    std::fill(cov + (fullA - xBegin), cov + (fullB - xBegin), float(hy));
    for (int x = fullB; x < b; ++x)
        box(x);
    for (int x = b; x < b1; ++x)
        cov[x - xBegin] = at(x, y);
    for (int x = b1; x < xEnd; ++x)
        cov[x - xBegin] = 0.0f;
}

namespace {
#if defined(QUORBEL_CANVAS_AVX2)
// fillRoundedRect's pixels eight at a time, with the same float sums as
// over(); returns how many were done.
__attribute__((target("avx2"))) int fillCoveredAvx2(std::uint32_t* d, const float* cov, int n, Premul c)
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
    return x;
}
#endif
} // namespace

void fillRoundedRect(const Canvas& dst, const QRectF& rect, double radius, Premul c)
{
    if (!dst.valid() || !(c.a > 0))
        return;
    const RoundedRectCoverage cov(rect, radius);
    const QRect area = cov.pixelBounds().intersected(dst.bounds());
    if (area.isEmpty())
        return;
    std::vector<float> rowCov(std::size_t(area.width()));
    for (int y = area.y(); y <= area.bottom(); ++y) {
        cov.row(y, area.x(), area.right() + 1, rowCov.data());
        std::uint32_t* d = dst.pixels(y) + (area.x() - dst.x0);
        int x = 0;
#if defined(QUORBEL_CANVAS_AVX2)
        if (cpuHasAvx2())
            x = fillCoveredAvx2(d, rowCov.data(), area.width(), c);
#endif
        for (; x < area.width(); ++x) {
            const float k = rowCov[std::size_t(x)] * 255.0f;
            if (k <= 0)
                continue;
            d[x] = over(d[x], c.b * k, c.g * k, c.r * k, c.a * k);
        }
    }
}

void compositeMasked(const Canvas& dst, const Canvas& src, const QRect& area0, const RowCoverage& coverage)
{
    if (!dst.valid() || !src.valid())
        return;
    const QRect area = area0.intersected(dst.bounds()).intersected(src.bounds());
    if (area.isEmpty())
        return;
    parallelRows(area.y(), area.bottom() + 1, [&](int ya, int yb) {
        std::vector<float> cov(std::size_t(area.width()));
        for (int y = ya; y < yb; ++y) {
            coverage(y, area.x(), area.right() + 1, cov.data());
            const std::uint32_t* s = src.pixels(y) - src.x0;
            std::uint32_t* d = dst.pixels(y) - dst.x0;
            for (int x = area.x(); x <= area.right(); ++x) {
                const float k = cov[std::size_t(x - area.x())];
                if (k <= 0)
                    continue;
                const std::uint32_t p = s[x];
                if (k >= 1) {
                    d[x] = overInt(d[x], p);
                    continue;
                }
                d[x] = over(d[x], float(p & 0xff) * k, float((p >> 8) & 0xff) * k, float((p >> 16) & 0xff) * k,
                            float(p >> 24) * k);
            }
        }
    }, area.width());
}

void drawScaledAverage(const Canvas& dst, const Canvas& src, const QRect& srcValid0, std::span<const AxisMap> maps,
                       const QRect& area0, const RowCoverage& coverage)
{
    if (!dst.valid() || !src.valid() || maps.empty())
        return;
    for (const AxisMap& m : maps)
        if (!m.isFinite())
            return;
    const QRect area = area0.intersected(dst.bounds());
    const QRect valid = srcValid0.intersected(src.bounds());
    if (area.isEmpty() || valid.isEmpty())
        return;
    // Clamp limits in the source canvas's local y-up indices.
    const int loX = valid.x() - src.x0, hiX = valid.right() - src.x0;
    const int loY = valid.y() - src.y0, hiY = valid.bottom() - src.y0;

    const std::size_t n = maps.size();
    std::vector<std::vector<BilinearTap>> cols(n), rows(n);
    for (std::size_t i = 0; i < n; ++i) {
        axisTaps(cols[i], area.x(), area.right() + 1, maps[i].sx, maps[i].tx, src.x0, loX, hiX);
        axisTaps(rows[i], area.y(), area.bottom() + 1, maps[i].sy, maps[i].ty, src.y0, loY, hiY);
    }
    // Fixed point: horizontal weights in 1/4096, vertical ones in 1/unit. A
    // clamped tap (i0 == i1) puts all weight on its one pixel.
    const std::int32_t unit = LineSampler::unit(n);
    const int aw = area.width();
    std::vector<std::vector<PairTap>> pairs(n);
    for (std::size_t i = 0; i < n; ++i) {
        pairs[i].resize(std::size_t(aw));
        for (int x = 0; x < aw; ++x) {
            const BilinearTap& c = cols[i][std::size_t(x)];
            const std::int32_t wb = std::int32_t(c.w * 4096.0f + 0.5f);
            pairs[i][std::size_t(x)] = pairTap(c.i0, 4096 - wb, wb, std::max(src.width, 2));
        }
    }
    // A source one pixel wide is read through a copy two pixels wide.
    std::vector<std::uint32_t> narrow;
    if (src.width == 1) {
        narrow.resize(std::size_t(src.height) * 2);
        for (int r = 0; r < src.height; ++r)
            narrow[std::size_t(r) * 2] = narrow[std::size_t(r) * 2 + 1]
                = *reinterpret_cast<const std::uint32_t*>(src.data + qsizetype(r) * src.stride);
    }
    auto srcRow = [&](int j) {
        const int r = src.height - 1 - j;
        return src.width == 1 ? narrow.data() + std::size_t(r) * 2
                              : reinterpret_cast<const std::uint32_t*>(src.data + qsizetype(r) * src.stride);
    };
    const LineSampler sampler(std::move(pairs), std::max(src.width, 2), unit);

    parallelRows(area.y(), area.bottom() + 1, [&](int ya, int yb) {
        std::vector<float> cov(static_cast<std::size_t>(aw));
        std::vector<std::uint32_t> line(sampler.lineSize());
        std::vector<SampleRows> sampleRows(n);
        std::vector<std::int64_t> scratch;
        for (int y = ya; y < yb; ++y) {
            for (std::size_t i = 0; i < n; ++i) {
                const BilinearTap& ry = rows[i][std::size_t(y - area.y())];
                const std::int32_t wy = std::int32_t(ry.w * float(unit) + 0.5f);
                sampleRows[i] = {srcRow(ry.i0), srcRow(ry.i1), (unit - wy) | (wy << 16)};
            }
            sampler.sample<false>(sampleRows.data(), line.data(), scratch);
            coverage(y, area.x(), area.right() + 1, cov.data());
            blendLine(dst.pixels(y) + (area.x() - dst.x0), line.data(), cov.data(), aw);
        }
    }, std::int64_t(aw) * std::int64_t(4 * n));
}

void gaussianBlur(cv::Mat& image, double sigma, int borderType)
{
    if (image.empty() || !(sigma > 0) || !std::isfinite(sigma))
        return;
    // No blur wider than the image itself is meaningful; this also bounds the work.
    sigma = std::min(sigma, double(std::max(image.cols, image.rows)));
    const int factor = std::clamp(int(sigma / 6.0), 1, 8);
    if (factor == 1 || image.cols < factor * 4 || image.rows < factor * 4) {
        cv::GaussianBlur(image, image, cv::Size(0, 0), sigma, sigma, borderType);
        return;
    }
    // Pad to whole cells (the pad repeats the border rule), average each cell,
    // blur the small grid in float, then sample back up.
    const int pw = (image.cols + factor - 1) / factor * factor;
    const int ph = (image.rows + factor - 1) / factor * factor;
    cv::Mat padded;
    cv::copyMakeBorder(image, padded, 0, ph - image.rows, 0, pw - image.cols, borderType, cv::Scalar::all(0));
    cv::Mat small;
    cv::resize(padded, small, cv::Size(pw / factor, ph / factor), 0, 0, cv::INTER_AREA);
    cv::Mat smallF;
    small.convertTo(smallF, CV_MAKETYPE(CV_32F, image.channels()));
    const double s2 = std::sqrt(std::max(sigma * sigma - (factor * factor - 1) / 12.0, 0.25)) / factor;
    cv::GaussianBlur(smallF, smallF, cv::Size(0, 0), s2, s2, borderType);
    cv::Mat big;
    cv::resize(smallF, big, cv::Size(pw, ph), 0, 0, cv::INTER_LINEAR);
    big(cv::Rect(0, 0, image.cols, image.rows)).convertTo(image, image.type());
}

} // namespace quorbel
