// The video frame loops eight or sixteen pixels a step, with the integer sums
// of the plain loops. Compiled for AVX2 (see canvas_avx2.cpp for the rules of
// these files).

#include "render/video_frame_kernels.h"

#include <immintrin.h>

namespace quorbel {

namespace {

// toBgra of eight pixels: y the lumas' (y − offset) · scale, and the chroma
// terms of each pixel's pair.
inline __m256i toBgra8(__m256i y, __m256i bTerm, __m256i gTerm, __m256i rTerm)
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
int convertSteps(const YuvRow& row, int x0, int n, std::uint32_t* out)
{
    // The row's fields in locals: the vector stores may alias anything, and
    // the loop would otherwise read them again after every store.
    const std::uint8_t *yRow = row.y, *uRow = row.u, *vRow = row.v;
    const bool nv12 = row.nv12;
    const int width = row.width;
    const YuvCoefficients k = row.k;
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

void convertRowAvx2(const YuvRow& row, int x0, int n, std::uint32_t* out)
{
    // The vector steps need the chroma pairs lined up: an odd first column goes alone.
    const int lead = x0 % 2 != 0 && n > 0 ? 1 : 0;
    convertRowPlain(row, x0, lead, out);
    const int i = lead + convertSteps(row, x0 + lead, n - lead, out + lead);
    convertRowPlain(row, x0 + i, n - i, out + i);
}

inline __m256i lerpX8(__m256i l, __m256i r, __m256i wl, __m256i wr)
{
    return _mm256_add_epi16(_mm256_mullo_epi16(l, wl), _mm256_mullo_epi16(r, wr));
}

inline __m256i lerpY8(__m256i t, __m256i u, __m256i wt, __m256i wu, __m256i rnd)
{
    const __m256i s = _mm256_add_epi32(_mm256_mullo_epi32(t, wt), _mm256_mullo_epi32(u, wu));
    return _mm256_srli_epi32(_mm256_add_epi32(s, rnd), 16);
}

inline __m256i load8(const std::int32_t* v)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
}

inline __m256i load8(const std::uint32_t* v)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
}

// The eight source pixels of the taps `d` of one step, from the sixteen lo | hi.
inline __m256i pick(__m256i lo, __m256i hi, __m256i d)
{
    // The permutes read the low three bits: the blend takes the second eight
    // for taps from 8 on.
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lo, d), _mm256_permutevar8x32_epi32(hi, d),
                              _mm256_cmpgt_epi32(d, _mm256_set1_epi32(7)));
}

void mixAcrossAvx2(const std::uint32_t* row, const ColumnTapsView& t, const MixedRowView& out)
{
    // The fields in locals, as in convertSteps.
    const std::int32_t *x0 = t.x0, *x1 = t.x1, *w = t.w, *start = t.start, *d0 = t.d0, *d1 = t.d1;
    std::uint32_t *rbOut = out.rb, *gaOut = out.ga;
    const int n = t.n;
    const int* p = reinterpret_cast<const int*>(row);
    const __m256i m8 = _mm256_set1_epi32(0x00ff00ff), w256 = _mm256_set1_epi32(256);
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i wx = load8(w + x);
        // Each weight in both 16-bit halves: per-half products stay below 2^16.
        const __m256i wx2 = _mm256_or_si256(wx, _mm256_slli_epi32(wx, 16));
        const __m256i wx0 = _mm256_sub_epi32(w256, wx);
        const __m256i wx02 = _mm256_or_si256(wx0, _mm256_slli_epi32(wx0, 16));
        __m256i a, b;
        if (const std::int32_t from = start[x / 8]; from != ColumnTapsView::kGather) {
            const __m256i lo = load8(p + from), hi = load8(p + from + 8);
            a = pick(lo, hi, load8(d0 + x));
            b = pick(lo, hi, load8(d1 + x));
        } else {
            a = _mm256_i32gather_epi32(p, load8(x0 + x), 4);
            b = _mm256_i32gather_epi32(p, load8(x1 + x), 4);
        }
        const __m256i rb = lerpX8(_mm256_and_si256(a, m8), _mm256_and_si256(b, m8), wx02, wx2);
        const __m256i ga = lerpX8(_mm256_and_si256(_mm256_srli_epi32(a, 8), m8),
                                  _mm256_and_si256(_mm256_srli_epi32(b, 8), m8), wx02, wx2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rbOut + x), rb);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(gaOut + x), ga);
    }
    ColumnTapsView rest = t;
    rest.x0 += x;
    rest.x1 += x;
    rest.w += x;
    rest.n -= x;
    mixAcrossPlain(row, rest, MixedRowView {rbOut + x, gaOut + x});
}

void mixDownAvx2(const MixedRowView& topRow, const MixedRowView& botRow, std::uint32_t wy, std::uint32_t* line, int n)
{
    const MixedRowView top = topRow, bot = botRow; // in locals, as in convertSteps
    const __m256i lo16 = _mm256_set1_epi32(0xffff), rnd = _mm256_set1_epi32(32768);
    const __m256i vwy = _mm256_set1_epi32(int(wy)), vwy0 = _mm256_set1_epi32(int(256 - wy));
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i topRB = load8(top.rb + x), topGA = load8(top.ga + x);
        const __m256i botRB = load8(bot.rb + x), botGA = load8(bot.ga + x);
        const __m256i B = lerpY8(_mm256_and_si256(topRB, lo16), _mm256_and_si256(botRB, lo16), vwy0, vwy, rnd);
        const __m256i R = lerpY8(_mm256_srli_epi32(topRB, 16), _mm256_srli_epi32(botRB, 16), vwy0, vwy, rnd);
        const __m256i G = lerpY8(_mm256_and_si256(topGA, lo16), _mm256_and_si256(botGA, lo16), vwy0, vwy, rnd);
        const __m256i A = lerpY8(_mm256_srli_epi32(topGA, 16), _mm256_srli_epi32(botGA, 16), vwy0, vwy, rnd);
        const __m256i px = _mm256_or_si256(_mm256_or_si256(B, _mm256_slli_epi32(G, 8)),
                                           _mm256_or_si256(_mm256_slli_epi32(R, 16), _mm256_slli_epi32(A, 24)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + x), px);
    }
    mixDownPlain(MixedRowView {top.rb + x, top.ga + x}, MixedRowView {bot.rb + x, bot.ga + x}, wy, line + x, n - x);
}

void addBytesAvx2(const std::uint8_t* bytes, std::uint16_t* sums, int n)
{
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
        auto* s = reinterpret_cast<__m256i*>(sums + i);
        _mm256_storeu_si256(s, _mm256_add_epi16(_mm256_loadu_si256(s), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(b))));
        _mm256_storeu_si256(s + 1, _mm256_add_epi16(_mm256_loadu_si256(s + 1),
                                                     _mm256_cvtepu8_epi16(_mm256_extracti128_si256(b, 1))));
    }
    addBytesPlain(bytes + i, sums + i, n - i);
}

// Two pixels a step, one per 128-bit half, with the plain loop's float steps.
void averageCellsAvx2(const std::uint16_t* columns, int q, std::uint32_t* out, int n)
{
    const __m256 inv = _mm256_set1_ps(1.0f / float(q * q));
    const __m256 zero = _mm256_setzero_ps(), full = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
    const std::size_t cell = std::size_t(q) * 4;
    int x = 0;
    for (; x + 2 <= n; x += 2) {
        const std::uint16_t* a = columns + std::size_t(x) * cell;
        const std::uint16_t* b = a + cell;
        __m256i sum = _mm256_setzero_si256();
        for (int i = 0; i < q; ++i) {
            const __m128i pair = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + i * 4)),
                                                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + i * 4)));
            sum = _mm256_add_epi32(sum, _mm256_cvtepu16_epi32(pair));
        }
        const __m256 v = _mm256_add_ps(_mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(sum), inv), zero), full), half);
        const __m256i words = _mm256_packus_epi32(_mm256_cvttps_epi32(v), _mm256_setzero_si256());
        const __m256i bytes = _mm256_packus_epi16(words, _mm256_setzero_si256());
        out[x] = std::uint32_t(_mm256_cvtsi256_si32(bytes)) | 0xff000000u;
        out[x + 1] = std::uint32_t(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1))) | 0xff000000u;
    }
    averageCellsPlain(columns + std::size_t(x) * cell, q, out + x, n - x);
}

} // namespace

extern const VideoFrameKernels kVideoFrameAvx2 = {convertRowAvx2, mixAcrossAvx2, mixDownAvx2, addBytesAvx2,
                                                  averageCellsAvx2};

} // namespace quorbel
