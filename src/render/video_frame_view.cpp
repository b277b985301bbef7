#include "render/video_frame_view.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace quorbel {

namespace {

struct YuvCoefficients {
    // Fixed point, 16 fractional bits.
    int yOffset, yScale, cScale;
    int rv, gu, gv, bu;
};

YuvCoefficients coefficients(YuvMatrix matrix, YuvRange range)
{
    double kr = 0.2126, kb = 0.0722;
    if (matrix == YuvMatrix::bt601) {
        kr = 0.299;
        kb = 0.114;
    } else if (matrix == YuvMatrix::bt2020) {
        kr = 0.2627;
        kb = 0.0593;
    }
    const double kg = 1 - kr - kb;
    const bool full = range == YuvRange::full;
    const double ys = full ? 1.0 : 255.0 / 219.0;
    const double cs = full ? 1.0 : 255.0 / 224.0;
    auto fx = [](double v) { return int(v * 65536.0 + (v >= 0 ? 0.5 : -0.5)); };
    return YuvCoefficients {
        full ? 0 : 16,
        fx(ys),
        fx(cs),
        fx(2 * (1 - kr) * cs),
        fx(2 * kb * (1 - kb) / kg * cs),
        fx(2 * kr * (1 - kr) / kg * cs),
        fx(2 * (1 - kb) * cs),
    };
}

// The same conversion in float, for samples that carry fractions.
struct YuvFloat {
    float yOffset, yScale, rv, gu, gv, bu;
};

YuvFloat floatCoefficients(YuvMatrix matrix, YuvRange range)
{
    const YuvCoefficients k = coefficients(matrix, range);
    constexpr float f = 1.0f / 65536.0f;
    return YuvFloat {float(k.yOffset), float(k.yScale) * f, float(k.rv) * f, float(k.gu) * f, float(k.gv) * f,
                     float(k.bu) * f};
}

inline std::uint32_t byteOf(float v)
{
    // Branch-free clamp (min/max); v is never NaN here.
    return std::uint32_t(std::min(std::max(v, 0.0f), 255.0f) + 0.5f);
}

// y, u, v in 0..255 (with fractions) to opaque BGRA.
inline std::uint32_t toBgra(const YuvFloat& k, float y, float u, float v)
{
    const float ys = (y - k.yOffset) * k.yScale;
    u -= 128.0f;
    v -= 128.0f;
    return byteOf(ys + k.bu * u) | (byteOf(ys - k.gu * u - k.gv * v) << 8) | (byteOf(ys + k.rv * v) << 16)
        | 0xff000000u;
}

// n pixels of Y, U, V in 1/65536 steps to opaque BGRA.
void convertLine(const YuvFloat& k, const std::int32_t* Y, const std::int32_t* U, const std::int32_t* V,
                 std::uint32_t* out, int n)
{
    constexpr float norm = 1.0f / 65536.0f;
    int x = 0;
#if defined(__SSE2__)
    const __m128 vnorm = _mm_set1_ps(norm), off = _mm_set1_ps(k.yOffset), ysc = _mm_set1_ps(k.yScale);
    const __m128 half = _mm_set1_ps(128.0f), zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
    const __m128 rnd = _mm_set1_ps(0.5f);
    const __m128 rv = _mm_set1_ps(k.rv), gu = _mm_set1_ps(k.gu), gv = _mm_set1_ps(k.gv), bu = _mm_set1_ps(k.bu);
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
    auto byte = [&](__m128 v) { return _mm_cvttps_epi32(_mm_add_ps(_mm_min_ps(_mm_max_ps(v, zero), top), rnd)); };
    for (; x + 4 <= n; x += 4) {
        const __m128 y = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Y + x))), vnorm), off), ysc);
        const __m128 u = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(U + x))), vnorm), half);
        const __m128 v = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(V + x))), vnorm), half);
        const __m128i b = byte(_mm_add_ps(y, _mm_mul_ps(bu, u)));
        const __m128i g = byte(_mm_sub_ps(_mm_sub_ps(y, _mm_mul_ps(gu, u)), _mm_mul_ps(gv, v)));
        const __m128i r = byte(_mm_add_ps(y, _mm_mul_ps(rv, v)));
        const __m128i px = _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)), _mm_or_si128(_mm_slli_epi32(r, 16), alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), px);
    }
#endif
    for (; x < n; ++x)
        out[x] = toBgra(k, float(Y[x]) * norm, float(U[x]) * norm, float(V[x]) * norm);
}

inline std::uint32_t clampByte(int v)
{
    v = (v + 32768) >> 16;
    return std::uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace

bool VideoFrameView::valid() const
{
    if (width <= 0 || height <= 0 || !bitmapSizeAllowed(width, height))
        return false;
    switch (layout) {
    case PixelLayout::bgra:
        return planes[0] && strides[0] >= qsizetype(width) * 4;
    case PixelLayout::nv12:
        return planes[0] && planes[1] && strides[0] >= width && strides[1] >= ((width + 1) / 2) * 2;
    case PixelLayout::yuv420p:
        return planes[0] && planes[1] && planes[2] && strides[0] >= width && strides[1] >= (width + 1) / 2
            && strides[2] >= (width + 1) / 2;
    }
    return false;
}

VideoFrameView VideoFrameView::fromImage(const QImage& image)
{
    VideoFrameView v;
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return v;
    v.layout = PixelLayout::bgra;
    v.width = image.width();
    v.height = image.height();
    v.planes[0] = image.constBits();
    v.strides[0] = image.bytesPerLine();
    return v;
}

namespace {
void convertRow(const VideoFrameView& f, const YuvFloat& k, int fr, int x0, int n, std::int32_t* ys,
                std::int32_t* us, std::int32_t* vs, std::uint32_t* out);
}

bool convertToBgra(const VideoFrameView& f, const Canvas& dst)
{
    if (!f.valid() || !dst.valid() || !f.bounds().contains(dst.bounds()))
        return false;
    const YuvCoefficients k = coefficients(f.matrix, f.range);
    // Frame row (top first) of the canvas's top row, and the first column.
    const int topRow = f.height - (dst.y0 + dst.height);
    const int col0 = dst.x0;
    const YuvFloat kf = floatCoefficients(f.matrix, f.range);
    parallelRows(0, dst.height, [&](int ra, int rb) {
        const std::size_t len = f.layout == PixelLayout::bgra ? 0 : std::size_t(dst.width);
        std::vector<std::int32_t> ys(len), us(len), vs(len);
        for (int r = ra; r < rb; ++r) {
            const int fr = topRow + r;
            auto* out = reinterpret_cast<std::uint32_t*>(dst.data + qsizetype(r) * dst.stride);
            if (f.layout == PixelLayout::bgra) {
                const auto* in = reinterpret_cast<const std::uint32_t*>(f.planes[0] + qsizetype(fr) * f.strides[0]) + col0;
                for (int x = 0; x < dst.width; ++x)
                    out[x] = in[x] | 0xff000000u;
                continue;
            }
            if (col0 % 2 == 0) {
                // Eight pixels a step where the chroma pairs line up.
                convertRow(f, kf, fr, col0, dst.width, ys.data(), us.data(), vs.data(), out);
                continue;
            }
            const std::uint8_t* yRow = f.planes[0] + qsizetype(fr) * f.strides[0];
            const std::uint8_t* uRow = f.planes[1] + qsizetype(fr / 2) * f.strides[1];
            const std::uint8_t* vRow = f.layout == PixelLayout::yuv420p ? f.planes[2] + qsizetype(fr / 2) * f.strides[2] : nullptr;
            for (int x = 0; x < dst.width; ++x) {
                const int fx = col0 + x;
                int u, v;
                if (f.layout == PixelLayout::nv12) {
                    u = uRow[(fx / 2) * 2];
                    v = uRow[(fx / 2) * 2 + 1];
                } else {
                    u = uRow[fx / 2];
                    v = vRow[fx / 2];
                }
                const int y = (int(yRow[fx]) - k.yOffset) * k.yScale;
                u -= 128;
                v -= 128;
                const std::uint32_t R = clampByte(y + k.rv * v);
                const std::uint32_t G = clampByte(y - k.gu * u - k.gv * v);
                const std::uint32_t B = clampByte(y + k.bu * u);
                out[x] = B | (G << 8) | (R << 16) | 0xff000000u;
            }
        }
    }, dst.width);
    return true;
}

namespace {

struct Col {
    int x0, x1;
    std::uint32_t w; // weight of x1 in 1/256
};

#if defined(__SSE2__)
// Four pixels of Y, U, V (0…255 as floats) to opaque BGRA.
inline __m128i convert4(const YuvFloat& k, __m128 y, __m128 u, __m128 v)
{
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f), rnd = _mm_set1_ps(0.5f);
    auto byte = [&](__m128 x) { return _mm_cvttps_epi32(_mm_add_ps(_mm_min_ps(_mm_max_ps(x, zero), top), rnd)); };
    y = _mm_mul_ps(_mm_sub_ps(y, _mm_set1_ps(k.yOffset)), _mm_set1_ps(k.yScale));
    u = _mm_sub_ps(u, _mm_set1_ps(128.0f));
    v = _mm_sub_ps(v, _mm_set1_ps(128.0f));
    const __m128i b = byte(_mm_add_ps(y, _mm_mul_ps(_mm_set1_ps(k.bu), u)));
    const __m128i g = byte(_mm_sub_ps(_mm_sub_ps(y, _mm_mul_ps(_mm_set1_ps(k.gu), u)), _mm_mul_ps(_mm_set1_ps(k.gv), v)));
    const __m128i r = byte(_mm_add_ps(y, _mm_mul_ps(_mm_set1_ps(k.rv), v)));
    return _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)),
                        _mm_or_si128(_mm_slli_epi32(r, 16), _mm_set1_epi32(int(0xff000000u))));
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define QUORBEL_AVX2_PATHS 1
__attribute__((target("avx2"))) inline __m256i byte8(__m256 x)
{
    const __m256 clamped = _mm256_min_ps(_mm256_max_ps(x, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(clamped, _mm256_set1_ps(0.5f)));
}

// The same sums as convert4, eight pixels at a time: the operations and their
// order match, so the bytes match too.
__attribute__((target("avx2"))) inline __m256i convert8(const YuvFloat& k, __m256 y, __m256 u, __m256 v)
{
    y = _mm256_mul_ps(_mm256_sub_ps(y, _mm256_set1_ps(k.yOffset)), _mm256_set1_ps(k.yScale));
    u = _mm256_sub_ps(u, _mm256_set1_ps(128.0f));
    v = _mm256_sub_ps(v, _mm256_set1_ps(128.0f));
    const __m256i b = byte8(_mm256_add_ps(y, _mm256_mul_ps(_mm256_set1_ps(k.bu), u)));
    const __m256i g = byte8(_mm256_sub_ps(_mm256_sub_ps(y, _mm256_mul_ps(_mm256_set1_ps(k.gu), u)),
                                         _mm256_mul_ps(_mm256_set1_ps(k.gv), v)));
    const __m256i r = byte8(_mm256_add_ps(y, _mm256_mul_ps(_mm256_set1_ps(k.rv), v)));
    return _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)),
                           _mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_set1_epi32(int(0xff000000u))));
}

// Sixteen pixels a step of an even-aligned row; returns how many were done.
__attribute__((target("avx2"))) int convertRowAvx2(const std::uint8_t* yRow, const std::uint8_t* uRow,
                                                   const std::uint8_t* vRow, bool nv12, int x0, int n, int width,
                                                   const YuvFloat& k, std::uint32_t* out)
{
    const __m256i lowHalf = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i highHalf = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    const __m256i low16 = _mm256_set1_epi32(0xffff);
    int i = 0;
    for (; i + 16 <= n && x0 + i + 16 <= width; i += 16) {
        const int x = x0 + i;
        const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yRow + x));
        const __m256 ya = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(y8));
        const __m256 yb = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(y8, 8)));
        __m256i u32, v32; // the chroma of the sixteen pixels' eight pairs
        if (nv12) {
            const __m256i uv = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(uRow + x)));
            u32 = _mm256_and_si256(uv, low16);
            v32 = _mm256_srli_epi32(uv, 16);
        } else {
            u32 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(uRow + x / 2)));
            v32 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(vRow + x / 2)));
        }
        const __m256 ua = _mm256_cvtepi32_ps(_mm256_permutevar8x32_epi32(u32, lowHalf));
        const __m256 ub = _mm256_cvtepi32_ps(_mm256_permutevar8x32_epi32(u32, highHalf));
        const __m256 va = _mm256_cvtepi32_ps(_mm256_permutevar8x32_epi32(v32, lowHalf));
        const __m256 vb = _mm256_cvtepi32_ps(_mm256_permutevar8x32_epi32(v32, highHalf));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), convert8(k, ya, ua, va));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8), convert8(k, yb, ub, vb));
    }
    return i;
}

bool haveAvx2()
{
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

// Converts frame row `fr` (top first), columns [x0, x0 + n), to opaque BGRA.
// x0 is even, so chroma pairs line up with the steps of eight pixels.
void convertRow(const VideoFrameView& f, const YuvFloat& k, int fr, int x0, int n, std::int32_t* ys,
                std::int32_t* us, std::int32_t* vs, std::uint32_t* out)
{
    const std::uint8_t* yRow = f.planes[0] + qsizetype(fr) * f.strides[0];
    const std::uint8_t* uRow = f.planes[1] + qsizetype(fr / 2) * f.strides[1];
    const bool nv12 = f.layout == PixelLayout::nv12;
    const std::uint8_t* vRow = nv12 ? uRow + 1 : f.planes[2] + qsizetype(fr / 2) * f.strides[2];
    int i = 0;
#if defined(QUORBEL_AVX2_PATHS)
    if (x0 % 2 == 0 && haveAvx2())
        i = convertRowAvx2(yRow, uRow, vRow, nv12, x0, n, f.width, k, out);
#endif
#if defined(__SSE2__)
    if (x0 % 2 == 0) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i low16 = _mm_set1_epi32(0xffff);
        for (; i + 8 <= n && x0 + i + 8 <= f.width; i += 8) {
            const int x = x0 + i;
            const __m128i y16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yRow + x)), zero);
            __m128i u32, v32;
            if (nv12) {
                const __m128i uv16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(uRow + x)), zero);
                u32 = _mm_and_si128(uv16, low16);
                v32 = _mm_srli_epi32(uv16, 16);
            } else {
                std::int32_t u4, v4;
                std::memcpy(&u4, uRow + x / 2, 4);
                std::memcpy(&v4, vRow + x / 2, 4);
                u32 = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(u4), zero), zero);
                v32 = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v4), zero), zero);
            }
            const __m128 ya = _mm_cvtepi32_ps(_mm_unpacklo_epi16(y16, zero));
            const __m128 yb = _mm_cvtepi32_ps(_mm_unpackhi_epi16(y16, zero));
            const __m128 ua = _mm_cvtepi32_ps(_mm_unpacklo_epi32(u32, u32)), ub = _mm_cvtepi32_ps(_mm_unpackhi_epi32(u32, u32));
            const __m128 va = _mm_cvtepi32_ps(_mm_unpacklo_epi32(v32, v32)), vb = _mm_cvtepi32_ps(_mm_unpackhi_epi32(v32, v32));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), convert4(k, ya, ua, va));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), convert4(k, yb, ub, vb));
        }
    }
#endif
    const int rest = n - i;
    for (int j = 0; j < rest; ++j) {
        const int x = x0 + i + j;
        const int c = nv12 ? (x / 2) * 2 : x / 2;
        ys[j] = std::int32_t(yRow[x]) << 16;
        us[j] = std::int32_t(uRow[c]) << 16;
        vs[j] = std::int32_t(vRow[c]) << 16;
    }
    convertLine(k, ys, us, vs, out + i, rest);
}

// The last two converted rows of a band: rows of output pixels step through
// the frame's rows in order, so most rows are converted once.
class RowCache {
public:
    RowCache(const VideoFrameView& f, const YuvFloat& k, int lo, int hi)
        : f_(f), k_(k), lo_(lo & ~1), n_(std::max(0, hi - (lo & ~1) + 1)), ys_(std::size_t(n_)), us_(ys_.size()),
          vs_(ys_.size())
    {
        for (auto& b : rows_)
            b.resize(std::size_t(n_));
    }
    int first() const { return lo_; } // the column of a row's first pixel
    // Row j (y-up) converted; the slot holding row `keep` is not reused.
    const std::uint32_t* get(int j, int keep)
    {
        for (int s = 0; s < 2; ++s)
            if (which_[s] == j)
                return rows_[s].data();
        const int s = which_[0] == keep ? 1 : 0;
        which_[s] = j;
        convertRow(f_, k_, f_.height - 1 - j, lo_, n_, ys_.data(), us_.data(), vs_.data(), rows_[s].data());
        return rows_[s].data();
    }

private:
    const VideoFrameView& f_;
    const YuvFloat& k_;
    int lo_, n_;
    std::vector<std::int32_t> ys_, us_, vs_;
    std::vector<std::uint32_t> rows_[2];
    int which_[2] = {INT_MIN, INT_MIN};
};

#if defined(QUORBEL_AVX2_PATHS)
__attribute__((target("avx2"))) inline __m256i lerpX8(__m256i l, __m256i r, __m256i wl, __m256i wr)
{
    return _mm256_add_epi16(_mm256_mullo_epi16(l, wl), _mm256_mullo_epi16(r, wr));
}
__attribute__((target("avx2"))) inline __m256i lerpY8(__m256i t, __m256i u, __m256i wt, __m256i wu, __m256i rnd)
{
    const __m256i s = _mm256_add_epi32(_mm256_mullo_epi32(t, wt), _mm256_mullo_epi32(u, wu));
    return _mm256_srli_epi32(_mm256_add_epi32(s, rnd), 16);
}

// bilinearLine's integer sums eight pixels at a time; returns how many were done.
__attribute__((target("avx2"))) int bilinearLineAvx2(const std::uint32_t* r0, const std::uint32_t* r1,
                                                     std::uint32_t wy, const Col* ct, std::uint32_t* line, int n)
{
    static_assert(sizeof(Col) == 3 * sizeof(int));
    const int* base = reinterpret_cast<const int*>(ct);
    const __m256i step = _mm256_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21);
    const __m256i m8 = _mm256_set1_epi32(0x00ff00ff), lo16 = _mm256_set1_epi32(0xffff);
    const __m256i w256 = _mm256_set1_epi32(256), rnd = _mm256_set1_epi32(32768);
    const __m256i vwy = _mm256_set1_epi32(int(wy)), vwy0 = _mm256_set1_epi32(int(256 - wy));
    const int* p0 = reinterpret_cast<const int*>(r0);
    const int* p1 = reinterpret_cast<const int*>(r1);
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i idx = _mm256_add_epi32(step, _mm256_set1_epi32(x * 3));
        const __m256i c0 = _mm256_i32gather_epi32(base, idx, 4);
        const __m256i c1 = _mm256_i32gather_epi32(base + 1, idx, 4);
        const __m256i wx = _mm256_i32gather_epi32(base + 2, idx, 4);
        // Each weight in both 16-bit halves: per-half products stay below 2^16.
        const __m256i wx2 = _mm256_or_si256(wx, _mm256_slli_epi32(wx, 16));
        const __m256i wx0 = _mm256_sub_epi32(w256, wx);
        const __m256i wx02 = _mm256_or_si256(wx0, _mm256_slli_epi32(wx0, 16));
        const __m256i a = _mm256_i32gather_epi32(p0, c0, 4), b = _mm256_i32gather_epi32(p0, c1, 4);
        const __m256i cc = _mm256_i32gather_epi32(p1, c0, 4), d = _mm256_i32gather_epi32(p1, c1, 4);
        const __m256i topRB = lerpX8(_mm256_and_si256(a, m8), _mm256_and_si256(b, m8), wx02, wx2);
        const __m256i topGA = lerpX8(_mm256_and_si256(_mm256_srli_epi32(a, 8), m8), _mm256_and_si256(_mm256_srli_epi32(b, 8), m8), wx02, wx2);
        const __m256i botRB = lerpX8(_mm256_and_si256(cc, m8), _mm256_and_si256(d, m8), wx02, wx2);
        const __m256i botGA = lerpX8(_mm256_and_si256(_mm256_srli_epi32(cc, 8), m8), _mm256_and_si256(_mm256_srli_epi32(d, 8), m8), wx02, wx2);
        const __m256i B = lerpY8(_mm256_and_si256(topRB, lo16), _mm256_and_si256(botRB, lo16), vwy0, vwy, rnd);
        const __m256i R = lerpY8(_mm256_srli_epi32(topRB, 16), _mm256_srli_epi32(botRB, 16), vwy0, vwy, rnd);
        const __m256i G = lerpY8(_mm256_and_si256(topGA, lo16), _mm256_and_si256(botGA, lo16), vwy0, vwy, rnd);
        const __m256i A = lerpY8(_mm256_srli_epi32(topGA, 16), _mm256_srli_epi32(botGA, 16), vwy0, vwy, rnd);
        const __m256i px = _mm256_or_si256(_mm256_or_si256(B, _mm256_slli_epi32(G, 8)),
                                           _mm256_or_si256(_mm256_slli_epi32(R, 16), _mm256_slli_epi32(A, 24)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + x), px);
    }
    return x;
}
#endif

// Fixed-point bilinear of two BGRA rows (indexed by source column).
void bilinearLine(const std::uint32_t* r0, const std::uint32_t* r1, std::uint32_t wy, const Col* ct,
                  std::uint32_t* line, int n)
{
    const std::uint32_t wy0 = 256 - wy;
    int x = 0;
#if defined(QUORBEL_AVX2_PATHS)
    if (haveAvx2())
        x = bilinearLineAvx2(r0, r1, wy, ct, line, n);
#endif
    for (; x < n; ++x) {
        const Col& c = ct[x];
        const std::uint32_t wx = c.w, wx0 = 256 - wx;
        const std::uint32_t a = r0[c.x0], b = r0[c.x1], cc = r1[c.x0], d = r1[c.x1];
        const std::uint32_t topRB = (a & 0xff00ff) * wx0 + (b & 0xff00ff) * wx;
        const std::uint32_t topGA = ((a >> 8) & 0xff00ff) * wx0 + ((b >> 8) & 0xff00ff) * wx;
        const std::uint32_t botRB = (cc & 0xff00ff) * wx0 + (d & 0xff00ff) * wx;
        const std::uint32_t botGA = ((cc >> 8) & 0xff00ff) * wx0 + ((d >> 8) & 0xff00ff) * wx;
        auto mix = [&](std::uint32_t top, std::uint32_t bot, int shift) {
            const std::uint32_t lo = ((top & 0xffff) * wy0 + (bot & 0xffff) * wy + 32768) >> 16;
            const std::uint32_t hi = ((top >> 16) * wy0 + (bot >> 16) * wy + 32768) >> 16;
            return (lo << shift) | (hi << (shift + 16));
        };
        line[x] = mix(topRB, botRB, 0) | mix(topGA, botGA, 8);
    }
}

} // namespace

bool drawScaledFrame(const Canvas& dst, const VideoFrameView& f, const QRect& srcValid0, const AxisMap& map,
                     const QRect& area0, const RowCoverage& coverage)
{
    if (!f.valid() || !dst.valid() || !map.isFinite())
        return false;
    const QRect area = area0.intersected(dst.bounds());
    const QRect valid = srcValid0.intersected(f.bounds());
    if (area.isEmpty() || valid.isEmpty())
        return true;
    std::vector<BilinearTap> cols, rows;
    axisTaps(cols, area.x(), area.right() + 1, map.sx, map.tx, 0, valid.x(), valid.right());
    axisTaps(rows, area.y(), area.bottom() + 1, map.sy, map.ty, 0, valid.y(), valid.bottom());
    // Per column: the two source columns and the weight in 1/256.
    std::vector<Col> ct(cols.size());
    for (std::size_t i = 0; i < cols.size(); ++i)
        ct[i] = {cols[i].i0, cols[i].i1, std::uint32_t(cols[i].w * 256.0f + 0.5f)};
    const YuvFloat k = floatCoefficients(f.matrix, f.range);
    const int aw = area.width();
    const int H = f.height;

    // The columns the taps reach.
    int lumaLo = f.width, lumaHi = 0;
    for (const Col& c : ct) {
        lumaLo = std::min({lumaLo, c.x0, c.x1});
        lumaHi = std::max({lumaHi, c.x0, c.x1});
    }
    if (lumaHi < lumaLo)
        return true;

    parallelRows(area.y(), area.bottom() + 1, [&](int ya, int yb) {
        std::vector<float> cov(static_cast<std::size_t>(aw));
        std::vector<std::uint32_t> line(static_cast<std::size_t>(aw));
        RowCache rowCache(f, k, lumaLo, lumaHi);
        for (int y = ya; y < yb; ++y) {
            const BilinearTap& ry = rows[std::size_t(y - area.y())];
            const int fr0 = H - 1 - ry.i0, fr1 = H - 1 - ry.i1; // frame rows, top first
            const std::uint32_t wy = std::uint32_t(ry.w * 256.0f + 0.5f), wy0 = 256 - wy;
            if (f.layout == PixelLayout::bgra) {
                const auto* r0 = reinterpret_cast<const std::uint32_t*>(f.planes[0] + qsizetype(fr0) * f.strides[0]);
                const auto* r1 = reinterpret_cast<const std::uint32_t*>(f.planes[0] + qsizetype(fr1) * f.strides[0]);
                for (int x = 0; x < aw; ++x) {
                    const Col& c = ct[std::size_t(x)];
                    const std::uint32_t wx = c.w, wx0 = 256 - wx;
                    const std::uint32_t a = r0[c.x0], b = r0[c.x1], cc = r1[c.x0], d = r1[c.x1];
                    const std::uint32_t topRB = (a & 0xff00ff) * wx0 + (b & 0xff00ff) * wx;
                    const std::uint32_t topG = ((a >> 8) & 0xff) * wx0 + ((b >> 8) & 0xff) * wx;
                    const std::uint32_t botRB = (cc & 0xff00ff) * wx0 + (d & 0xff00ff) * wx;
                    const std::uint32_t botG = ((cc >> 8) & 0xff) * wx0 + ((d >> 8) & 0xff) * wx;
                    const std::uint32_t B = ((topRB & 0xffff) * wy0 + (botRB & 0xffff) * wy + 32768) >> 16;
                    const std::uint32_t R = ((topRB >> 16) * wy0 + (botRB >> 16) * wy + 32768) >> 16;
                    const std::uint32_t G = (topG * wy0 + botG * wy + 32768) >> 16;
                    line[std::size_t(x)] = B | (G << 8) | (R << 16) | 0xff000000u; // video is opaque
                }
            } else {
                // Converted first, then sampled, as from a converted copy: the
                // clamp to 0…255 comes before the mix, so colours that leave the
                // range at sharp edges mix as they show. Only the rows and
                // columns the taps reach are converted, each once per band.
                const std::uint32_t* r0 = rowCache.get(ry.i0, -1);
                const std::uint32_t* r1 = rowCache.get(ry.i1, ry.i0);
                bilinearLine(r0 - rowCache.first(), r1 - rowCache.first(), wy, ct.data(), line.data(), aw);
            }
            coverage(y, area.x(), area.right() + 1, cov.data());
            blendLine(dst.pixels(y) + (area.x() - dst.x0), line.data(), cov.data(), aw);
        }
    }, aw);
    return true;
}

bool convertReduced(const VideoFrameView& f, const QRect& area, int q, const Canvas& dst)
{
    if (!f.valid() || !dst.valid() || q < 1 || area.isEmpty() || !f.bounds().contains(area)
        || area.width() % q != 0 || area.height() % q != 0 || dst.width != area.width() / q
        || dst.height != area.height() / q)
        return false;
    const YuvFloat k = floatCoefficients(f.matrix, f.range);
    const int topRow = f.height - (area.y() + area.height()); // frame row of the area's top
    const float inv = 1.0f / float(q * q);
    const int n = area.width();
    parallelRows(0, dst.height, [&](int ra, int rb) {
        // Each pixel is converted before the cell is averaged, as from a converted copy.
        const std::size_t len = std::size_t(n);
        std::vector<std::uint32_t> sums(std::size_t(dst.width) * 3), converted(len);
        std::vector<std::int32_t> ys(len), us(len), vs(len);
        for (int r = ra; r < rb; ++r) {
            std::fill(sums.begin(), sums.end(), 0u);
            for (int j = 0; j < q; ++j) {
                const int fr = topRow + r * q + j;
                const std::uint32_t* in;
                if (f.layout == PixelLayout::bgra) {
                    in = reinterpret_cast<const std::uint32_t*>(f.planes[0] + qsizetype(fr) * f.strides[0]) + area.x();
                } else {
                    convertRow(f, k, fr, area.x(), n, ys.data(), us.data(), vs.data(), converted.data());
                    in = converted.data();
                }
                for (int x = 0; x < dst.width; ++x) {
                    std::uint32_t* s = &sums[std::size_t(x) * 3];
                    for (int i = 0; i < q; ++i) {
                        const std::uint32_t p = in[x * q + i];
                        s[0] += p & 0xff;
                        s[1] += (p >> 8) & 0xff;
                        s[2] += (p >> 16) & 0xff;
                    }
                }
            }
            auto* out = reinterpret_cast<std::uint32_t*>(dst.data + qsizetype(r) * dst.stride);
            for (int x = 0; x < dst.width; ++x) {
                const std::uint32_t* s = &sums[std::size_t(x) * 3];
                out[x] = byteOf(float(s[0]) * inv) | (byteOf(float(s[1]) * inv) << 8)
                    | (byteOf(float(s[2]) * inv) << 16) | 0xff000000u;
            }
        }
    }, area.width());
    return true;
}

} // namespace quorbel
