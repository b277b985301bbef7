#include "export/yuv_conversion.h"

#include "export/yuv_conversion_kernels.h"
#include "platform/av/cpu_features.h"
#include "platform/av/parallel_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorbel {

extern const YuvConversionKernels kYuvConversionAvx2; // yuv_conversion_avx2.cpp, where built

namespace {

YuvOutCoefficients coefficients()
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

inline std::uint8_t lumaOf(const YuvOutCoefficients& k, const std::uint8_t* px)
{
    // At most 219 · 32768 + 16384 before the shift: never above 235.
    return static_cast<std::uint8_t>(16 + ((k.yr * px[2] + k.yg * px[1] + k.yb * px[0] + 16384) >> 15));
}

inline std::uint8_t clip(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Sums of four pixels: the shift divides by 4 · 32768.
inline void chromaOf(const YuvOutCoefficients& k, int sr, int sg, int sb, std::uint8_t& cb, std::uint8_t& cr)
{
    cb = clip(128 + ((k.ur * sr + k.ug * sg + k.ub * sb + 65536) >> 17));
    cr = clip(128 + ((k.vr * sr + k.vg * sg + k.vb * sb + 65536) >> 17));
}

const YuvConversionKernels kYuvConversionPlain = {[](const YuvRowPair& rows, int w) { rowPairPlain(rows, 0, w); }};

} // namespace

void rowPairPlain(const YuvRowPair& p, int x, int w)
{
    for (int i = x; i < w; ++i) {
        p.l0[i] = lumaOf(p.k, p.r0 + 4 * i);
        if (p.two)
            p.l1[i] = lumaOf(p.k, p.r1 + 4 * i);
    }
    for (int x0 = x; x0 < w; x0 += 2) {
        const int x1 = std::min(w - 1, x0 + 1);
        const std::uint8_t *a0 = p.r0 + 4 * x0, *a1 = p.r0 + 4 * x1, *b0 = p.r1 + 4 * x0, *b1 = p.r1 + 4 * x1;
        chromaOf(p.k, a0[2] + a1[2] + b0[2] + b1[2], a0[1] + a1[1] + b0[1] + b1[1], a0[0] + a1[0] + b0[0] + b1[0],
                 p.cb[x0 / 2], p.cr[x0 / 2]);
    }
}

const YuvConversionKernels& plainYuvConversionKernels() { return kYuvConversionPlain; }

const YuvConversionKernels* avx2YuvConversionKernels() { return QUORBEL_AVX2_TABLE(kYuvConversionAvx2); }

const YuvConversionKernels& yuvConversionKernels()
{
    static const YuvConversionKernels& picked = av::pickKernels(kYuvConversionPlain, avx2YuvConversionKernels());
    return picked;
}

void bgraToYuv420(const av::VideoFrame& src, av::VideoFrame& dst)
{
    bgraToYuv420(yuvConversionKernels(), src, dst);
}

void bgraToYuv420(const YuvConversionKernels& kernels, const av::VideoFrame& src, av::VideoFrame& dst)
{
    const int w = std::min(src.width(), dst.width()), h = std::min(src.height(), dst.height());
    if (src.format() != av::PixelFormat::bgra || dst.format() != av::PixelFormat::yuv420p || w <= 0 || h <= 0)
        return;
    const YuvOutCoefficients k = coefficients();
    const int pairs = (h + 1) / 2;
    av::parallelRows(0, pairs, [&](int a, int b) {
        for (int p = a; p < b; ++p) {
            const int y0 = 2 * p, y1 = std::min(h - 1, y0 + 1);
            const YuvRowPair rows {k,
                                   src.plane(0) + static_cast<ptrdiff_t>(y0) * src.stride(0),
                                   src.plane(0) + static_cast<ptrdiff_t>(y1) * src.stride(0),
                                   y1 != y0,
                                   dst.plane(0) + static_cast<ptrdiff_t>(y0) * dst.stride(0),
                                   dst.plane(0) + static_cast<ptrdiff_t>(y1) * dst.stride(0),
                                   dst.plane(1) + static_cast<ptrdiff_t>(p) * dst.stride(1),
                                   dst.plane(2) + static_cast<ptrdiff_t>(p) * dst.stride(2)};
            kernels.rowPair(rows, w);
        }
    }, static_cast<std::int64_t>(w) * 2);
    dst.setTime(src.pts(), src.timeBase());
}

} // namespace quorbel
