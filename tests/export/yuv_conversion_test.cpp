#include "export/yuv_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace quorbel;

namespace {

struct Yuv {
    double y, cb, cr;
};

// BT.709 video range in floating point, the reference the converter must match.
Yuv reference(double r, double g, double b)
{
    const double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
    const double y = kr * r + kg * g + kb * b;
    return {16 + 219 * y / 255, 128 + 224 * (b - y) / 255 / (2 - 2 * kb), 128 + 224 * (r - y) / 255 / (2 - 2 * kr)};
}

} // namespace

// Widths that exercise the wide inner loop, its scalar rest and odd edges.
TEST(YuvConversion, MatchesTheReferenceToTheNearestLevel)
{
    struct Size {
        int w, h;
    };
    std::mt19937 rng(7);
    for (const Size s : {Size{16, 2}, Size{33, 5}, Size{50, 3}, Size{64, 4}, Size{1, 1}, Size{47, 1}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        auto src = av::VideoFrame::allocate(av::PixelFormat::bgra, s.w, s.h);
        auto dst = av::VideoFrame::allocate(av::PixelFormat::yuv420p, s.w, s.h, av::ColorRange::video);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < 4 * s.w; ++x)
                src->plane(0)[y * src->stride(0) + x] = static_cast<uint8_t>(x % 4 == 3 ? 255 : rng() % 256);
        src->setTime(42, AVRational{1, 600});
        bgraToYuv420(*src, *dst);
        EXPECT_EQ(dst->pts(), 42);
        const auto px = [&](int x, int y) { return src->plane(0) + y * src->stride(0) + 4 * x; };
        double worst = 0; // levels off the exact value
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                const uint8_t* p = px(x, y);
                const double want = reference(p[2], p[1], p[0]).y;
                worst = std::max(worst, std::abs(dst->plane(0)[y * dst->stride(0) + x] - want));
            }
        for (int cy = 0; cy < (s.h + 1) / 2; ++cy)
            for (int cx = 0; cx < (s.w + 1) / 2; ++cx) {
                double r = 0, g = 0, b = 0;
                for (int y : {2 * cy, std::min(s.h - 1, 2 * cy + 1)})
                    for (int x : {2 * cx, std::min(s.w - 1, 2 * cx + 1)}) {
                        r += px(x, y)[2] / 4.0;
                        g += px(x, y)[1] / 4.0;
                        b += px(x, y)[0] / 4.0;
                    }
                const Yuv want = reference(r, g, b);
                worst = std::max(worst, std::abs(dst->plane(1)[cy * dst->stride(1) + cx] - want.cb));
                worst = std::max(worst, std::abs(dst->plane(2)[cy * dst->stride(2) + cx] - want.cr));
            }
        EXPECT_LE(worst, 0.6); // rounding, plus the fixed point's own error
    }
}
