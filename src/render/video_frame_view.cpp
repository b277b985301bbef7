#include "render/video_frame_view.h"

#include <algorithm>
#include <climits>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace quorbel {

namespace {

struct YuvCoefficients {
    // Fixed point, 16 fractional bits.
    int yOffset, yScale;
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
        fx(2 * (1 - kr) * cs),
        fx(2 * kb * (1 - kb) / kg * cs),
        fx(2 * kr * (1 - kr) / kg * cs),
        fx(2 * (1 - kb) * cs),
    };
}

inline std::uint32_t byteOf(float v)
{
    // Branch-free clamp (min/max); v is never NaN here.
    return std::uint32_t(std::min(std::max(v, 0.0f), 255.0f) + 0.5f);
}

// One channel from its sum in 16 fractional bits: rounded, then clamped.
inline std::uint32_t channelOf(std::int32_t sum)
{
    return std::uint32_t(std::clamp((sum + 32768) >> 16, 0, 255));
}

// One pixel of Y, U, V to opaque BGRA, in the integers every path uses, so
// that all of them give the same bytes.
inline std::uint32_t toBgra(const YuvCoefficients& k, int y, int u, int v)
{
    const std::int32_t ys = (y - k.yOffset) * k.yScale;
    u -= 128;
    v -= 128;
    return channelOf(ys + k.bu * u) | (channelOf(ys - (k.gu * u + k.gv * v)) << 8) | (channelOf(ys + k.rv * v) << 16)
        | 0xff000000u;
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
void convertRow(const VideoFrameView& f, const YuvCoefficients& k, int fr, int x0, int n, std::uint32_t* out);
}

bool convertToBgra(const VideoFrameView& f, const Canvas& dst)
{
    if (!f.valid() || !dst.valid() || !f.bounds().contains(dst.bounds()))
        return false;
    // Frame row (top first) of the canvas's top row, and the first column.
    const int topRow = f.height - (dst.y0 + dst.height);
    const int col0 = dst.x0;
    const YuvCoefficients k = coefficients(f.matrix, f.range);
    parallelRows(0, dst.height, [&](int ra, int rb) {
        for (int r = ra; r < rb; ++r) {
            const int fr = topRow + r;
            auto* out = reinterpret_cast<std::uint32_t*>(dst.data + qsizetype(r) * dst.stride);
            if (f.layout == PixelLayout::bgra) {
                const auto* in = reinterpret_cast<const std::uint32_t*>(f.planes[0] + qsizetype(fr) * f.strides[0]) + col0;
                for (int x = 0; x < dst.width; ++x)
                    out[x] = in[x] | 0xff000000u;
                continue;
            }
            convertRow(f, k, fr, col0, dst.width, out);
        }
    }, dst.width);
    return true;
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
#define QUORBEL_AVX2_PATHS 1
// toBgra of eight pixels: y the lumas' (y − offset) · scale, and the chroma
// terms of each pixel's pair.
__attribute__((target("avx2"))) inline __m256i toBgra8(__m256i y, __m256i bTerm, __m256i gTerm, __m256i rTerm)
{
    const __m256i round = _mm256_set1_epi32(32768);
    const __m256i b = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(y, bTerm), round), 16);
    const __m256i g = _mm256_srai_epi32(_mm256_add_epi32(_mm256_sub_epi32(y, gTerm), round), 16);
    const __m256i r = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(y, rTerm), round), 16);
    // The packs saturate, which is the clamp to 0…255; per half they give
    // B0-3 G0-3 R0-3 A0-3, which the shuffle interleaves.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(b, g), _mm256_packs_epi32(r, _mm256_set1_epi32(255)));
    return _mm256_shuffle_epi8(bytes, _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8,
                                                       12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
}

// Sixteen pixels a step of a row from an even column; returns how many were done.
__attribute__((target("avx2"))) int convertRowAvx2(const std::uint8_t* yRow, const std::uint8_t* uRow,
                                                   const std::uint8_t* vRow, bool nv12, int x0, int n, int width,
                                                   const YuvCoefficients& k, std::uint32_t* out)
{
    const __m256i lowHalf = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i highHalf = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    const __m256i low16 = _mm256_set1_epi32(0xffff), half = _mm256_set1_epi32(128);
    const __m256i offset = _mm256_set1_epi32(k.yOffset), scale = _mm256_set1_epi32(k.yScale);
    const __m256i bu = _mm256_set1_epi32(k.bu), gu = _mm256_set1_epi32(k.gu), gv = _mm256_set1_epi32(k.gv);
    const __m256i rv = _mm256_set1_epi32(k.rv);
    int i = 0;
    for (; i + 16 <= n && x0 + i + 16 <= width; i += 16) {
        const int x = x0 + i;
        const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yRow + x));
        const __m256i ya = _mm256_mullo_epi32(_mm256_sub_epi32(_mm256_cvtepu8_epi32(y8), offset), scale);
        const __m256i yb = _mm256_mullo_epi32(_mm256_sub_epi32(_mm256_cvtepu8_epi32(_mm_srli_si128(y8, 8)), offset), scale);
        __m256i u, v; // the chroma of the sixteen pixels' eight pairs
        if (nv12) {
            const __m256i uv = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(uRow + x)));
            u = _mm256_and_si256(uv, low16);
            v = _mm256_srli_epi32(uv, 16);
        } else {
            u = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(uRow + x / 2)));
            v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(vRow + x / 2)));
        }
        u = _mm256_sub_epi32(u, half);
        v = _mm256_sub_epi32(v, half);
        const __m256i bTerm = _mm256_mullo_epi32(bu, u);
        const __m256i gTerm = _mm256_add_epi32(_mm256_mullo_epi32(gu, u), _mm256_mullo_epi32(gv, v));
        const __m256i rTerm = _mm256_mullo_epi32(rv, v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            toBgra8(ya, _mm256_permutevar8x32_epi32(bTerm, lowHalf),
                                    _mm256_permutevar8x32_epi32(gTerm, lowHalf), _mm256_permutevar8x32_epi32(rTerm, lowHalf)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8),
                            toBgra8(yb, _mm256_permutevar8x32_epi32(bTerm, highHalf),
                                    _mm256_permutevar8x32_epi32(gTerm, highHalf), _mm256_permutevar8x32_epi32(rTerm, highHalf)));
    }
    return i;
}
#endif

// Converts frame row `fr` (top first), columns [x0, x0 + n), to opaque BGRA.
void convertRow(const VideoFrameView& f, const YuvCoefficients& k, int fr, int x0, int n, std::uint32_t* out)
{
    const std::uint8_t* yRow = f.planes[0] + qsizetype(fr) * f.strides[0];
    const std::uint8_t* uRow = f.planes[1] + qsizetype(fr / 2) * f.strides[1];
    const bool nv12 = f.layout == PixelLayout::nv12;
    const std::uint8_t* vRow = nv12 ? uRow + 1 : f.planes[2] + qsizetype(fr / 2) * f.strides[2];
    // Columns [from, to) one by one.
    auto single = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const int x = x0 + i;
            const int c = nv12 ? (x / 2) * 2 : x / 2;
            out[i] = toBgra(k, yRow[x], uRow[c], vRow[c]);
        }
    };
    // The vector steps need the chroma pairs lined up: an odd first column goes alone.
    const int lead = x0 % 2 != 0 ? std::min(n, 1) : 0;
    single(0, lead);
    int i = lead;
#if defined(QUORBEL_AVX2_PATHS)
    if (cpuHasAvx2())
        i += convertRowAvx2(yRow, uRow, vRow, nv12, x0 + i, n - i, f.width, k, out + i);
#endif
    single(i, n);
}

// The column taps of a scaled draw, one array per field so that eight
// output columns load with plain vector loads.
struct ColumnTaps {
    std::vector<std::int32_t> x0, x1, w; // source columns; weight of x1 in 1/256
    // Steps of eight columns whose taps all lie in sixteen source columns of
    // the row load those and pick from them, the others gather: per step the
    // first of the sixteen (kGather: none), per column its taps from there.
    static constexpr std::int32_t kGather = INT_MIN;
    std::vector<std::int32_t> start, d0, d1;
    int size() const { return int(w.size()); }

    // Plans the steps for rows whose columns lo … hi may be read.
    void planLoads(int lo, int hi)
    {
        const int n = size();
        start.assign(std::size_t(n / 8), kGather);
        d0.assign(std::size_t(n), 0);
        d1.assign(std::size_t(n), 0);
        for (int s = 0; s < n / 8; ++s) {
            const auto first = std::size_t(s) * 8;
            int mn = INT_MAX, mx = INT_MIN;
            for (std::size_t i = first; i < first + 8; ++i) {
                mn = std::min({mn, x0[i], x1[i]});
                mx = std::max({mx, x0[i], x1[i]});
            }
            const int base = std::min(mn, hi - 15);
            if (base < lo || mx - base > 15)
                continue;
            start[std::size_t(s)] = base;
            for (std::size_t i = first; i < first + 8; ++i) {
                d0[i] = x0[i] - base;
                d1[i] = x1[i] - base;
            }
        }
    }
};

// One source row mixed across: per output column, blue and red, and green and
// alpha, each mixed by the column weight into 16-bit halves of one word. The
// mix of a source row is the same for every output row that reads it, so it
// is made once and only the cheap vertical mix is per output row.
struct MixedRow {
    std::vector<std::uint32_t> rb, ga;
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

__attribute__((target("avx2"))) inline __m256i load8(const std::vector<std::uint32_t>& v, int x)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v.data() + x));
}

// mixAcross eight columns at a time; returns how many were done.
__attribute__((target("avx2"))) int mixAcrossAvx2(const std::uint32_t* row, const ColumnTaps& t, MixedRow& out)
{
    const int n = t.size();
    const int* p = reinterpret_cast<const int*>(row);
    const __m256i m8 = _mm256_set1_epi32(0x00ff00ff), w256 = _mm256_set1_epi32(256);
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.x0.data() + x));
        const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.x1.data() + x));
        const __m256i wx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.w.data() + x));
        // Each weight in both 16-bit halves: per-half products stay below 2^16.
        const __m256i wx2 = _mm256_or_si256(wx, _mm256_slli_epi32(wx, 16));
        const __m256i wx0 = _mm256_sub_epi32(w256, wx);
        const __m256i wx02 = _mm256_or_si256(wx0, _mm256_slli_epi32(wx0, 16));
        __m256i a, b;
        if (const std::int32_t from = t.start[std::size_t(x / 8)]; from != ColumnTaps::kGather) {
            const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + from));
            const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + from + 8));
            const __m256i seven = _mm256_set1_epi32(7);
            // The permutes read the low three bits: the blend takes the second
            // eight for taps from 8 on.
            const __m256i d0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.d0.data() + x));
            const __m256i d1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.d1.data() + x));
            a = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lo, d0), _mm256_permutevar8x32_epi32(hi, d0),
                                   _mm256_cmpgt_epi32(d0, seven));
            b = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lo, d1), _mm256_permutevar8x32_epi32(hi, d1),
                                   _mm256_cmpgt_epi32(d1, seven));
        } else {
            a = _mm256_i32gather_epi32(p, c0, 4);
            b = _mm256_i32gather_epi32(p, c1, 4);
        }
        const __m256i rb = lerpX8(_mm256_and_si256(a, m8), _mm256_and_si256(b, m8), wx02, wx2);
        const __m256i ga = lerpX8(_mm256_and_si256(_mm256_srli_epi32(a, 8), m8),
                                  _mm256_and_si256(_mm256_srli_epi32(b, 8), m8), wx02, wx2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.rb.data() + x), rb);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.ga.data() + x), ga);
    }
    return x;
}

// mixDown eight pixels at a time; returns how many were done.
__attribute__((target("avx2"))) int mixDownAvx2(const MixedRow& top, const MixedRow& bot, std::uint32_t wy,
                                                std::uint32_t* line, int n)
{
    const __m256i lo16 = _mm256_set1_epi32(0xffff), rnd = _mm256_set1_epi32(32768);
    const __m256i vwy = _mm256_set1_epi32(int(wy)), vwy0 = _mm256_set1_epi32(int(256 - wy));
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i topRB = load8(top.rb, x), topGA = load8(top.ga, x);
        const __m256i botRB = load8(bot.rb, x), botGA = load8(bot.ga, x);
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

// Mixes a BGRA row (indexed by source column) across, into `out`.
void mixAcross(const std::uint32_t* row, const ColumnTaps& t, MixedRow& out)
{
    int x = 0;
#if defined(QUORBEL_AVX2_PATHS)
    if (cpuHasAvx2())
        x = mixAcrossAvx2(row, t, out);
#endif
    for (; x < t.size(); ++x) {
        const std::uint32_t wx = std::uint32_t(t.w[std::size_t(x)]), wx0 = 256 - wx;
        const std::uint32_t a = row[t.x0[std::size_t(x)]], b = row[t.x1[std::size_t(x)]];
        out.rb[std::size_t(x)] = (a & 0xff00ff) * wx0 + (b & 0xff00ff) * wx;
        out.ga[std::size_t(x)] = ((a >> 8) & 0xff00ff) * wx0 + ((b >> 8) & 0xff00ff) * wx;
    }
}

// The vertical mix of two mixed rows, weight of `bot` wy in 1/256: the
// fixed-point bilinear of the four source pixels under each output pixel.
void mixDown(const MixedRow& top, const MixedRow& bot, std::uint32_t wy, std::uint32_t* line, int n)
{
    const std::uint32_t wy0 = 256 - wy;
    int x = 0;
#if defined(QUORBEL_AVX2_PATHS)
    if (cpuHasAvx2())
        x = mixDownAvx2(top, bot, wy, line, n);
#endif
    for (; x < n; ++x) {
        auto mix = [&](std::uint32_t t, std::uint32_t b, int shift) {
            const std::uint32_t lo = ((t & 0xffff) * wy0 + (b & 0xffff) * wy + 32768) >> 16;
            const std::uint32_t hi = ((t >> 16) * wy0 + (b >> 16) * wy + 32768) >> 16;
            return (lo << shift) | (hi << (shift + 16));
        };
        line[x] = mix(top.rb[std::size_t(x)], bot.rb[std::size_t(x)], 0) | mix(top.ga[std::size_t(x)], bot.ga[std::size_t(x)], 8);
    }
}

// The last two mixed rows of a band: rows of output pixels step through the
// frame's rows in order, so most source rows are converted and mixed once.
class RowCache {
public:
    RowCache(const VideoFrameView& f, const YuvCoefficients& k, const ColumnTaps& taps, int lo, int hi)
        : f_(f), k_(k), taps_(taps), lo_(lo & ~1), n_(std::max(0, hi - (lo & ~1) + 1)),
          converted_(f.layout == PixelLayout::bgra ? 0 : std::size_t(n_)) // BGRA rows are read in place
    {
        for (auto& m : rows_) {
            m.rb.resize(std::size_t(taps.size()));
            m.ga.resize(std::size_t(taps.size()));
        }
    }
    // Source row j (y-up) mixed across; the slot holding row `keep` is not reused.
    const MixedRow& get(int j, int keep)
    {
        for (int s = 0; s < 2; ++s)
            if (which_[s] == j)
                return rows_[s];
        const int s = which_[0] == keep ? 1 : 0;
        which_[s] = j;
        if (f_.layout == PixelLayout::bgra) {
            mixAcross(reinterpret_cast<const std::uint32_t*>(f_.planes[0] + qsizetype(f_.height - 1 - j) * f_.strides[0]),
                      taps_, rows_[s]);
        } else {
            convertRow(f_, k_, f_.height - 1 - j, lo_, n_, converted_.data());
            mixAcross(converted_.data() - lo_, taps_, rows_[s]);
        }
        return rows_[s];
    }

private:
    const VideoFrameView& f_;
    const YuvCoefficients& k_;
    const ColumnTaps& taps_;
    int lo_, n_;
    std::vector<std::uint32_t> converted_;
    MixedRow rows_[2];
    int which_[2] = {INT_MIN, INT_MIN};
};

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
    ColumnTaps ct;
    for (const BilinearTap& c : cols) {
        ct.x0.push_back(c.i0);
        ct.x1.push_back(c.i1);
        ct.w.push_back(std::int32_t(c.w * 256.0f + 0.5f));
    }
    const YuvCoefficients k = coefficients(f.matrix, f.range);
    const int aw = area.width();

    // The columns the taps reach.
    int lumaLo = f.width, lumaHi = 0;
    for (int i = 0; i < ct.size(); ++i) {
        lumaLo = std::min({lumaLo, ct.x0[std::size_t(i)], ct.x1[std::size_t(i)]});
        lumaHi = std::max({lumaHi, ct.x0[std::size_t(i)], ct.x1[std::size_t(i)]});
    }
    if (lumaHi < lumaLo)
        return true;
    // The columns a row holds: the frame's own, or those RowCache converts.
    if (f.layout == PixelLayout::bgra)
        ct.planLoads(0, f.width - 1);
    else
        ct.planLoads(lumaLo & ~1, lumaHi);

    parallelRows(area.y(), area.bottom() + 1, [&](int ya, int yb) {
        std::vector<float> cov(static_cast<std::size_t>(aw));
        std::vector<std::uint32_t> line(static_cast<std::size_t>(aw));
        // Converted first, then sampled, as from a converted copy: the clamp
        // to 0…255 comes before the mix, so colours that leave the range at
        // sharp edges mix as they show. Only the rows and columns the taps
        // reach are converted, each once per band.
        RowCache rowCache(f, k, ct, lumaLo, lumaHi);
        for (int y = ya; y < yb; ++y) {
            const BilinearTap& ry = rows[std::size_t(y - area.y())];
            const std::uint32_t wy = std::uint32_t(ry.w * 256.0f + 0.5f);
            const MixedRow& top = rowCache.get(ry.i0, -1);
            const MixedRow& bot = rowCache.get(ry.i1, ry.i0);
            mixDown(top, bot, wy, line.data(), aw);
            if (f.layout == PixelLayout::bgra)
                for (std::uint32_t& p : line)
                    p |= 0xff000000u; // video is opaque
            coverage(y, area.x(), area.right() + 1, cov.data());
            blendLine(dst.pixels(y) + (area.x() - dst.x0), line.data(), cov.data(), aw);
        }
    }, aw);
    return true;
}

namespace {

#if defined(QUORBEL_AVX2_PATHS)
__attribute__((target("avx2"))) int addBytesAvx2(const std::uint8_t* bytes, std::uint16_t* sums, int n)
{
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
        auto* s = reinterpret_cast<__m256i*>(sums + i);
        _mm256_storeu_si256(s, _mm256_add_epi16(_mm256_loadu_si256(s), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(b))));
        _mm256_storeu_si256(s + 1, _mm256_add_epi16(_mm256_loadu_si256(s + 1),
                                                     _mm256_cvtepu8_epi16(_mm256_extracti128_si256(b, 1))));
    }
    return i;
}
#endif

// sums[i] += bytes[i] for i < n.
void addBytes(const std::uint8_t* bytes, std::uint16_t* sums, int n)
{
    int i = 0;
#if defined(QUORBEL_AVX2_PATHS)
    if (cpuHasAvx2())
        i = addBytesAvx2(bytes, sums, n);
#endif
    for (; i < n; ++i)
        sums[i] = std::uint16_t(sums[i] + bytes[i]);
}

} // namespace

bool convertReduced(const VideoFrameView& f, const QRect& area, int q, const Canvas& dst)
{
    // Cells of at most 256 rows keep the per-column sums within 16 bits.
    if (!f.valid() || !dst.valid() || q < 1 || q > 256 || area.isEmpty() || !f.bounds().contains(area)
        || area.width() % q != 0 || area.height() % q != 0 || dst.width != area.width() / q
        || dst.height != area.height() / q)
        return false;
    const YuvCoefficients k = coefficients(f.matrix, f.range);
    const int topRow = f.height - (area.y() + area.height()); // frame row of the area's top
    const float inv = 1.0f / float(q * q);
    const int n = area.width();
    parallelRows(0, dst.height, [&](int ra, int rb) {
        // Each pixel is converted before the cell is averaged, as from a converted copy.
        const std::size_t len = std::size_t(n);
        std::vector<std::uint32_t> converted(len);
        std::vector<std::uint16_t> columns(len * 4); // per source pixel and channel, the sum over the cell's rows
        for (int r = ra; r < rb; ++r) {
            std::fill(columns.begin(), columns.end(), std::uint16_t(0));
            for (int j = 0; j < q; ++j) {
                const int fr = topRow + r * q + j;
                const std::uint32_t* in;
                if (f.layout == PixelLayout::bgra) {
                    in = reinterpret_cast<const std::uint32_t*>(f.planes[0] + qsizetype(fr) * f.strides[0]) + area.x();
                } else {
                    convertRow(f, k, fr, area.x(), n, converted.data());
                    in = converted.data();
                }
                addBytes(reinterpret_cast<const std::uint8_t*>(in), columns.data(), n * 4);
            }
            auto* out = reinterpret_cast<std::uint32_t*>(dst.data + qsizetype(r) * dst.stride);
            for (int x = 0; x < dst.width; ++x) {
                std::uint32_t s[3] = {0, 0, 0};
                const std::uint16_t* c = &columns[std::size_t(x) * std::size_t(q) * 4];
                for (int i = 0; i < q; ++i, c += 4) {
                    s[0] += c[0];
                    s[1] += c[1];
                    s[2] += c[2];
                }
                out[x] = byteOf(float(s[0]) * inv) | (byteOf(float(s[1]) * inv) << 8)
                    | (byteOf(float(s[2]) * inv) << 16) | 0xff000000u;
            }
        }
    }, area.width());
    return true;
}

} // namespace quorbel
