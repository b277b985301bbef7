// The pixel engine's scaled drawing against plain double-precision sums.

#include "render/canvas.h"
#include "render/video_frame_view.h"

#include "render/pixel_noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace quorbel;

namespace {

// Channel c (0 = blue .. 3 = alpha) of y-up pixel (x, y) of a canvas.
int channel(const Canvas& c, int x, int y, int ch)
{
    return int((c.pixels(y)[x - c.x0] >> (8 * ch)) & 0xff);
}

// One axis of a bilinear sample: the two source indices and their weights.
struct Axis {
    int i0, i1;
    double w0, w1;
};
Axis axis(int X, double s, double t, int origin, int lo, int hi)
{
    const double u = (X + 0.5 - t) / s - origin - 0.5;
    const int i = int(std::floor(u));
    const double w = u - i;
    if (i < lo)
        return {lo, lo, 1, 0};
    if (i + 1 > hi)
        return {hi, hi, 1, 0};
    return {i, i + 1, 1 - w, w};
}

} // namespace

TEST(Canvas, ScaledAverageMatchesAPlainAverageOfBilinearSamples)
{
    struct Case {
        std::string name;
        QSize srcSize;
        QPoint srcOrigin;
        QRect valid; // y-up, in the source canvas's space
        QRect area;  // y-up, in the destination's space
        std::vector<AxisMap> maps;
    };
    auto spread = [](int n, double sx, double sy, double tx, double ty, double ds, double dt) {
        std::vector<AxisMap> m;
        for (int i = 0; i < n; ++i)
            m.push_back(AxisMap {sx + ds * i, sy + ds * i, tx + dt * i, ty - 0.7 * dt * i});
        return m;
    };
    const std::vector<Case> cases = {
        // Magnified: each step of output pixels reads a few source columns.
        {"magnified", {90, 70}, {5, -3}, {5, -3, 90, 70}, {0, 0, 101, 67}, spread(16, 1.7, 1.6, -20.3, -11.8, 0.013, 0.37)},
        // Reduced: pairs spread wider than one load.
        {"reduced", {300, 120}, {0, 0}, {0, 0, 300, 120}, {2, 1, 83, 29}, spread(5, 0.41, 0.45, 1.2, 0.6, 0.02, 0.9)},
        // Mirrored on x, and on y.
        {"mirrored", {64, 48}, {-10, 7}, {-10, 7, 64, 48}, {-80, 0, 61, 53}, spread(7, -1.15, 1.05, -8.6, -4.1, -0.01, 0.6)},
        {"flipped", {64, 48}, {0, 0}, {0, 0, 64, 48}, {0, -50, 45, 47}, spread(3, 0.9, -1.2, 2.5, 4.25, 0.03, 1.1)},
        // Taps far past every edge of a valid window smaller than the source:
        // clamped to the window, never read beyond it.
        {"clamped", {40, 30}, {0, 0}, {3, 2, 31, 24}, {-5, -4, 71, 53}, spread(9, 1.4, 1.3, -4.9, -5.7, 0.05, 0.8)},
        {"clampedToTheLastColumn", {40, 30}, {0, 0}, {0, 0, 40, 30}, {20, 0, 29, 30}, spread(4, 1.0, 1.0, 3.5, 0.25, 0.0, 0.3)},
        // Sources narrower than one load, down to a single column.
        {"narrow", {5, 9}, {0, 0}, {0, 0, 5, 9}, {0, 0, 13, 11}, spread(6, 2.3, 1.1, 0.4, -0.2, 0.1, 0.2)},
        {"oneColumn", {1, 9}, {0, 0}, {0, 0, 1, 9}, {0, 0, 7, 11}, spread(2, 2.3, 1.1, 0.4, -0.2, 0.1, 0.2)},
        // One sample, and more than the fixed-point sums hold.
        {"single", {50, 40}, {0, 0}, {0, 0, 50, 40}, {0, 0, 23, 19}, spread(1, 1.9, 1.7, -3.3, -2.2, 0, 0)},
        {"manySamples", {50, 40}, {0, 0}, {0, 0, 50, 40}, {0, 0, 19, 9}, spread(300, 1.3, 1.2, -3.3, -2.2, 0.001, 0.02)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage srcImage = test::premultipliedNoise(c.srcSize.width(), c.srcSize.height(), unsigned(c.name.size()) * 7919u);
        const Canvas src = Canvas::wrapConst(srcImage, c.srcOrigin.x(), c.srcOrigin.y());
        QImage out = newBitmap(c.area.width() + 6, c.area.height() + 4);
        const Canvas dst = Canvas::wrap(out, c.area.x() - 3, c.area.y() - 2);
        const RowCoverage whole = [](int, int a, int b, float* cov) { std::fill(cov, cov + (b - a), 1.0f); };
        drawScaledAverage(dst, src, c.valid, c.maps, c.area, whole);

        const int loX = c.valid.x() - src.x0, hiX = c.valid.right() - src.x0;
        const int loY = c.valid.y() - src.y0, hiY = c.valid.bottom() - src.y0;
        for (int y = dst.y0; y < dst.y0 + dst.height; ++y)
            for (int x = dst.x0; x < dst.x0 + dst.width; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    double sum = 0;
                    if (c.area.contains(x, y))
                        for (const AxisMap& m : c.maps) {
                            const Axis ax = axis(x, m.sx, m.tx, src.x0, loX, hiX);
                            const Axis ay = axis(y, m.sy, m.ty, src.y0, loY, hiY);
                            auto px = [&](int i, int j) { return double(channel(src, i + src.x0, j + src.y0, ch)); };
                            sum += ay.w0 * (ax.w0 * px(ax.i0, ay.i0) + ax.w1 * px(ax.i1, ay.i0))
                                + ay.w1 * (ax.w0 * px(ax.i0, ay.i1) + ax.w1 * px(ax.i1, ay.i1));
                        }
                    // Within one 8-bit step; outside the area the bitmap stays clear.
                    const double want = sum / double(c.maps.size());
                    ASSERT_LE(std::abs(channel(dst, x, y, ch) - want), 1.0)
                        << "pixel " << x << "," << y << " channel " << ch;
                }
    }
}

TEST(Canvas, CompositeOverMatchesAPlainBilinearSourceOver)
{
    struct Case {
        std::string name;
        QSize srcSize;
        AxisMap map;
        float opacity;
    };
    const std::vector<Case> cases = {
        {"wholePixels", {37, 21}, {1, 1, 5, 3}, 1.0f},
        {"fractionalFaded", {37, 21}, {1, 1, 4.3, 2.8}, 0.6f},
        {"stretched", {29, 17}, {1.37, 1.21, -2.6, 3.4}, 1.0f},
        {"reducedMirrored", {61, 33}, {-0.7, 0.55, 50.2, 1.9}, 0.85f},
        {"flipped", {23, 19}, {1.1, -1.3, 3.1, 30.6}, 1.0f},
        {"oneColumn", {1, 12}, {3.5, 1.2, 10.2, 2.5}, 0.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage srcImage = test::premultipliedNoise(c.srcSize.width(), c.srcSize.height(), 17u + unsigned(c.name.size()));
        const QImage under = test::premultipliedNoise(53, 41, 3u);
        QImage out = under.copy();
        const Canvas dst = Canvas::wrap(out, -4, -2);
        compositeOver(dst, srcImage, c.map, c.opacity);

        const Canvas src = Canvas::wrapConst(srcImage);
        const Canvas before = Canvas::wrapConst(under, -4, -2);
        // Source pixel (i, j), transparent outside.
        auto px = [&](int i, int j, int ch) {
            return i < 0 || j < 0 || i >= src.width || j >= src.height ? 0.0 : double(channel(src, i, j, ch));
        };
        const double xa = c.map.tx, xb = c.map.tx + c.map.sx * src.width;
        const double ya = c.map.ty, yb = c.map.ty + c.map.sy * src.height;
        for (int y = dst.y0; y < dst.y0 + dst.height; ++y)
            for (int x = dst.x0; x < dst.x0 + dst.width; ++x) {
                // Pixels that do not meet the image's extent are left alone.
                const bool meets = x + 1 > std::min(xa, xb) && x < std::max(xa, xb) && y + 1 > std::min(ya, yb)
                    && y < std::max(ya, yb);
                const Axis ax = axis(x, c.map.sx, c.map.tx, 0, INT_MIN / 2, INT_MAX / 2);
                const Axis ay = axis(y, c.map.sy, c.map.ty, 0, INT_MIN / 2, INT_MAX / 2);
                std::array<double, 4> s {};
                for (int ch = 0; ch < 4; ++ch)
                    s[std::size_t(ch)] = meets
                        ? c.opacity
                            * (ay.w0 * (ax.w0 * px(ax.i0, ay.i0, ch) + ax.w1 * px(ax.i1, ay.i0, ch))
                               + ay.w1 * (ax.w0 * px(ax.i0, ay.i1, ch) + ax.w1 * px(ax.i1, ay.i1, ch)))
                        : 0.0;
                for (int ch = 0; ch < 4; ++ch) {
                    const double want = s[std::size_t(ch)] + channel(before, x, y, ch) * (1 - s[3] / 255);
                    ASSERT_LE(std::abs(channel(dst, x, y, ch) - want), 1.0)
                        << "pixel " << x << "," << y << " channel " << ch;
                }
            }
    }
}

TEST(Canvas, ScaledVideoFrameMatchesABilinearSample)
{
    // A video picture drawn scaled: each step of eight output columns reads its
    // source columns with two loads when they lie close, else one by one.
    struct Case {
        std::string name;
        AxisMap map;
        QRect valid; // y-up source pixels the taps are clamped to
    };
    const std::vector<Case> cases = {
        {"reduced", {0.66, 0.7, 3.2, -1.4}, {0, 0, 211, 97}},
        {"reducedWide", {0.45, 0.5, -2.6, 1.1}, {0, 0, 211, 97}},
        {"magnified", {1.7, 1.6, -40.3, -21.8}, {0, 0, 211, 97}},
        {"mirrored", {-0.8, 0.9, 170.4, 0.6}, {0, 0, 211, 97}},
        {"clampedWindow", {0.9, 0.95, -3.5, -2.5}, {17, 9, 150, 70}},
    };
    QImage picture = test::premultipliedNoise(211, 97, 11u);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] |= 0xff000000u; // video is opaque
    }
    const VideoFrameView frame = VideoFrameView::fromImage(picture);
    const Canvas src = Canvas::wrapConst(picture);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage out = newBitmap(180, 90);
        const Canvas dst = Canvas::wrap(out);
        const QRect area(0, 0, 180, 90);
        const RowCoverage whole = [](int, int a, int b, float* cov) { std::fill(cov, cov + (b - a), 1.0f); };
        ASSERT_TRUE(drawScaledFrame(dst, frame, c.valid, c.map, area, whole));
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 180; ++x) {
                const Axis ax = axis(x, c.map.sx, c.map.tx, 0, c.valid.x(), c.valid.right());
                const Axis ay = axis(y, c.map.sy, c.map.ty, 0, c.valid.y(), c.valid.bottom());
                for (int ch = 0; ch < 3; ++ch) {
                    auto px = [&](int i, int j) { return double(channel(src, i, j, ch)); };
                    const double want = ay.w0 * (ax.w0 * px(ax.i0, ay.i0) + ax.w1 * px(ax.i1, ay.i0))
                        + ay.w1 * (ax.w0 * px(ax.i0, ay.i1) + ax.w1 * px(ax.i1, ay.i1));
                    // Weights in 1/256 steps: within a step and a half.
                    ASSERT_LE(std::abs(channel(dst, x, y, ch) - want), 1.5)
                        << "pixel " << x << "," << y << " channel " << ch;
                }
                ASSERT_EQ(channel(dst, x, y, 3), 255);
            }
    }
}
