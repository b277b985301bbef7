// The plain pixel loops against the AVX2 ones: every drawing that has a vector
// loop is made through each module's plain table and through its vector
// table from the same inputs, and the bytes must be the same (the lens, float
// with fused multiply-adds against 8-bit fixed point, within one level).
// Widths and offsets are chosen so that the vector steps, their gathered and
// loaded variants and the pixels past the last whole step all run.

#include "export/yuv_conversion_kernels.h"
#include "render/canvas_kernels.h"
#include "render/lens_kernels.h"
#include "render/video_frame_kernels.h"

#include "platform/av/cpu_features.h"
#include "platform/av/video_frame.h"

#include "render/pixel_noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace quorbel;

namespace {

struct Tables {
    const CanvasKernels* canvas;
    const VideoFrameKernels* frame;
    const LensKernels* lens;
    const YuvConversionKernels* yuv;
};

Tables plainTables()
{
    return {&plainCanvasKernels(), &plainVideoFrameKernels(), &plainLensKernels(), &plainYuvConversionKernels()};
}

Tables vectorTables() { return {avx2CanvasKernels(), avx2VideoFrameKernels(), avx2LensKernels(), avx2YuvConversionKernels()}; }

bool processorRunsAvx2()
{
#if defined(__x86_64__) && defined(__GNUC__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

std::vector<std::uint8_t> bytesOf(const QImage& img)
{
    std::vector<std::uint8_t> out;
    for (int y = 0; y < img.height(); ++y)
        out.insert(out.end(), img.constScanLine(y), img.constScanLine(y) + std::size_t(img.width()) * 4);
    return out;
}

// Coverage with whole, empty and partial runs: all three branches of the blend.
RowCoverage patchyCoverage(unsigned seed)
{
    return [seed](int y, int a, int b, float* cov) {
        std::mt19937 rng(seed + unsigned(y) * 131u + unsigned(a));
        for (int x = a; x < b; ++x) {
            const int run = (x / 8 + y) % 4;
            cov[x - a] = run == 0 ? 1.0f : run == 1 ? 0.0f : run == 2 ? float(rng() % 1001) / 1000.0f : 1.25f;
        }
    };
}

const RowCoverage kWhole = [](int, int a, int b, float* cov) { std::fill(cov, cov + (b - a), 1.0f); };

std::vector<AxisMap> spread(int n, double sx, double sy, double tx, double ty, double ds, double dt)
{
    std::vector<AxisMap> m;
    for (int i = 0; i < n; ++i)
        m.push_back(AxisMap {sx + ds * i, sy + ds * i, tx + dt * i, ty - 0.7 * dt * i});
    return m;
}

// Scaled drawing and the n-sample average: drawScaledAverage over a noisy
// picture through the canvas table.
std::vector<std::uint8_t> scaledAverage(const Tables& t, QSize srcSize, QRect area, std::vector<AxisMap> maps,
                                        const RowCoverage& coverage)
{
    const QImage srcImage = test::premultipliedNoise(srcSize.width(), srcSize.height(), 11u + unsigned(maps.size()));
    const Canvas src = Canvas::wrapConst(srcImage, -2, 1);
    QImage out = test::premultipliedNoise(area.width() + 5, area.height() + 3, 5u);
    const Canvas dst = Canvas::wrap(out, area.x() - 2, area.y() - 1);
    drawScaledAverage(*t.canvas, dst, src, src.bounds().adjusted(1, 0, 0, -1), maps, area, coverage);
    return bytesOf(out);
}

std::vector<std::uint8_t> composite(const Tables& t, QSize srcSize, AxisMap map, float opacity)
{
    const QImage srcImage = test::premultipliedNoise(srcSize.width(), srcSize.height(), 23u);
    QImage out = test::premultipliedNoise(67, 45, 29u);
    compositeOver(*t.canvas, Canvas::wrap(out, -3, -2), srcImage, map, opacity);
    return bytesOf(out);
}

std::vector<std::uint8_t> masked(const Tables& t, int width)
{
    const QImage srcImage = test::premultipliedNoise(width, 13, 31u);
    QImage out = test::premultipliedNoise(width, 13, 37u);
    compositeMasked(*t.canvas, Canvas::wrap(out), Canvas::wrapConst(srcImage), QRect(0, 0, width, 13),
                    patchyCoverage(3u));
    return bytesOf(out);
}

// A lens sum over a picture: empty pixels, faint and opaque ones, sums past
// 0…1 either way, and a sum area reaching past the picture's edges.
std::vector<std::uint8_t> floatOver(const Tables& t)
{
    const QRect accArea(-4, 3, 91, 17); // 83 pixels inside: ten whole steps and three past them
    std::mt19937 random(53u);
    std::uniform_real_distribution<float> level(-0.2f, 1.3f);
    std::vector<float> acc(std::size_t(accArea.width()) * std::size_t(accArea.height()) * 4);
    for (std::size_t i = 0; i < acc.size(); i += 4) {
        const int kind = int(random() % 4);
        for (std::size_t c = 0; c < 4; ++c)
            acc[i + c] = kind == 0 ? 0.0f : kind == 1 ? -0.1f * float(c) : level(random);
        if (kind == 3)
            acc[i + 3] = 1.0f;
    }
    QImage out = test::premultipliedNoise(83, 25, 47u);
    compositeFloatOver(*t.lens, Canvas::wrap(out), acc.data(), accArea);
    return bytesOf(out);
}

std::vector<std::uint8_t> roundedFill(const Tables& t, QRectF rect, double radius)
{
    QImage out = test::premultipliedNoise(61, 39, 41u);
    fillRoundedRect(*t.canvas, Canvas::wrap(out, -1, -1), rect, radius, Premul {0.2f, 0.35f, 0.5f, 0.7f});
    return bytesOf(out);
}

// A decoded 4:2:0 frame of noise, in one of the layouts the renderer reads.
struct Frame {
    std::vector<std::uint8_t> planes[3];
    VideoFrameView view;
};

Frame noiseFrame(PixelLayout layout, int w, int h, YuvMatrix matrix, YuvRange range)
{
    Frame f;
    std::mt19937 rng(unsigned(w * 977 + h));
    auto fill = [&](std::vector<std::uint8_t>& p, std::size_t n) {
        p.resize(n);
        for (auto& b : p)
            b = std::uint8_t(rng() % 256);
    };
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    f.view.layout = layout;
    f.view.width = w;
    f.view.height = h;
    f.view.matrix = matrix;
    f.view.range = range;
    if (layout == PixelLayout::bgra) {
        fill(f.planes[0], std::size_t(w + 3) * 4 * std::size_t(h));
        f.view.strides[0] = (w + 3) * 4;
    } else {
        fill(f.planes[0], std::size_t(w + 5) * std::size_t(h));
        f.view.strides[0] = w + 5;
        if (layout == PixelLayout::nv12) {
            fill(f.planes[1], std::size_t(cw * 2 + 2) * std::size_t(ch));
            f.view.strides[1] = cw * 2 + 2;
        } else {
            for (int i = 1; i < 3; ++i) {
                fill(f.planes[i], std::size_t(cw + 1) * std::size_t(ch));
                f.view.strides[i] = cw + 1;
            }
        }
    }
    for (int i = 0; i < 3; ++i)
        f.view.planes[i] = f.planes[i].empty() ? nullptr : f.planes[i].data();
    return f;
}

std::vector<std::uint8_t> converted(const Tables& t, const Frame& f, QRect window)
{
    QImage out = newBitmap(window.width(), window.height());
    EXPECT_TRUE(convertToBgra(*t.frame, f.view, Canvas::wrap(out, window.x(), window.y())));
    return bytesOf(out);
}

std::vector<std::uint8_t> scaledFrame(const Tables& t, const Frame& f, AxisMap map, QRect area)
{
    QImage out = test::premultipliedNoise(area.width() + 4, area.height() + 2, 43u);
    const Canvas dst = Canvas::wrap(out, area.x() - 2, area.y() - 1);
    EXPECT_TRUE(drawScaledFrame(*t.frame, dst, f.view, f.view.bounds(), map, area, patchyCoverage(7u)));
    return bytesOf(out);
}

std::vector<std::uint8_t> reduced(const Tables& t, const Frame& f, QRect area, int q)
{
    QImage out = newBitmap(area.width() / q, area.height() / q);
    EXPECT_TRUE(convertReduced(*t.frame, f.view, area, q, Canvas::wrap(out, area.x() / q, area.y() / q)));
    return bytesOf(out);
}

std::vector<std::uint8_t> toYuv(const Tables& t, int w, int h)
{
    const QImage picture = test::premultipliedNoise(w, h, unsigned(w + h), true);
    const auto src = av::VideoFrame::allocate(av::PixelFormat::bgra, w, h);
    for (int y = 0; y < h; ++y)
        std::memcpy(src->plane(0) + std::ptrdiff_t(y) * src->stride(0), picture.constScanLine(y), std::size_t(w) * 4);
    const auto yuv = av::VideoFrame::allocate(av::PixelFormat::yuv420p, w, h, av::ColorRange::video);
    const av::VideoFrame& dst = *yuv;
    bgraToYuv420(*t.yuv, *src, *yuv);
    std::vector<std::uint8_t> out;
    for (int p = 0; p < 3; ++p) {
        const int pw = p == 0 ? w : (w + 1) / 2, ph = p == 0 ? h : (h + 1) / 2;
        for (int y = 0; y < ph; ++y)
            out.insert(out.end(), dst.plane(p) + std::ptrdiff_t(y) * dst.stride(p),
                       dst.plane(p) + std::ptrdiff_t(y) * dst.stride(p) + pw);
    }
    return out;
}

// The lens's float sums over a noisy picture, in 8-bit levels.
std::vector<float> lensLevels(const Tables& t, std::vector<LensState> states, double m)
{
    const QImage picture = test::premultipliedNoise(173, 131, 47u);
    const QRect area(0, 0, 173, 131);
    std::vector<float> acc(std::size_t(area.width()) * std::size_t(area.height()) * 4, 0.0f);
    accumulateLensLayers(*t.lens, Canvas::wrapConst(picture), area, states, m, 1.0f / float(states.size()), acc.data(),
                         area);
    for (float& v : acc)
        v *= 255.0f;
    return acc;
}

struct Case {
    std::string name;
    std::function<std::vector<std::uint8_t>(const Tables&)> render;
};

std::vector<Case> exactCases()
{
    const QRect area(3, -2, 83, 29); // 83 = ten whole steps and three past them
    std::vector<Case> c = {
        {"scaled, magnified", [=](const Tables& t) { return scaledAverage(t, {90, 70}, area, spread(1, 1.7, 1.6, -20.3, -11.8, 0, 0), kWhole); }},
        {"scaled, reduced (gathered steps)", [=](const Tables& t) { return scaledAverage(t, {300, 120}, area, spread(1, 0.27, 0.3, 1.2, 0.6, 0, 0), patchyCoverage(1u)); }},
        {"scaled, mirrored", [=](const Tables& t) { return scaledAverage(t, {64, 48}, area, spread(1, -1.15, 1.05, 80.6, -4.1, 0, 0), patchyCoverage(2u)); }},
        {"scaled, narrow source", [=](const Tables& t) { return scaledAverage(t, {5, 9}, area, spread(1, 13.3, 2.1, 0.4, -0.2, 0, 0), kWhole); }},
        {"scaled, one column", [=](const Tables& t) { return scaledAverage(t, {1, 9}, area, spread(1, 60.3, 2.1, 0.4, -0.2, 0, 0), kWhole); }},
        {"average of 3", [=](const Tables& t) { return scaledAverage(t, {90, 70}, area, spread(3, 1.3, 1.2, -3.3, -2.2, 0.02, 0.4), patchyCoverage(4u)); }},
        {"average of 17 (8-bit rows)", [=](const Tables& t) { return scaledAverage(t, {120, 70}, area, spread(17, 0.9, 1.2, -3.3, -2.2, 0.01, 0.3), kWhole); }},
        {"average of 300 (plain sums)", [=](const Tables& t) { return scaledAverage(t, {50, 40}, QRect(0, 0, 19, 9), spread(300, 1.3, 1.2, -3.3, -2.2, 0.001, 0.02), kWhole); }},
        {"composite, whole pixels", [](const Tables& t) { return composite(t, {53, 21}, AxisMap {1, 1, 5, 3}, 1.0f); }},
        {"composite, scaled and faded", [](const Tables& t) { return composite(t, {37, 21}, AxisMap {1.37, 1.21, -2.6, 3.4}, 0.6f); }},
        {"composite, one column", [](const Tables& t) { return composite(t, {1, 12}, AxisMap {30.5, 1.2, 10.2, 2.5}, 0.9f); }},
        {"coverage blend", [](const Tables& t) { return masked(t, 77); }},
        {"rounded fill", [](const Tables& t) { return roundedFill(t, QRectF(2.3, 1.6, 50.9, 33.2), 9.5); }},
        {"lens sum over the picture", [](const Tables& t) { return floatOver(t); }},
    };
    const struct {
        const char* name;
        PixelLayout layout;
        YuvMatrix matrix;
        YuvRange range;
    } frames[] = {
        {"nv12 bt709 video", PixelLayout::nv12, YuvMatrix::bt709, YuvRange::video},
        {"yuv420p bt601 full", PixelLayout::yuv420p, YuvMatrix::bt601, YuvRange::full},
        {"yuv420p bt2020 video", PixelLayout::yuv420p, YuvMatrix::bt2020, YuvRange::video},
        {"bgra", PixelLayout::bgra, YuvMatrix::bt709, YuvRange::video},
    };
    for (const auto& f : frames) {
        const std::string n = f.name;
        const auto layout = f.layout;
        const auto matrix = f.matrix;
        const auto range = f.range;
        c.push_back({"4:2:0 to BGRA, " + n + ", odd window", [=](const Tables& t) {
                         return converted(t, noiseFrame(layout, 101, 37, matrix, range), QRect(3, 5, 91, 27));
                     }});
        c.push_back({"scaled frame, " + n + ", enlarged", [=](const Tables& t) {
                         return scaledFrame(t, noiseFrame(layout, 64, 36, matrix, range), AxisMap {1.9, 1.7, -5.2, -3.1}, QRect(0, 0, 83, 51));
                     }});
        c.push_back({"scaled frame, " + n + ", reduced", [=](const Tables& t) {
                         return scaledFrame(t, noiseFrame(layout, 301, 97, matrix, range), AxisMap {0.29, 0.3, 2.2, 1.5}, QRect(1, 1, 81, 27));
                     }});
        c.push_back({"reduced cells, " + n, [=](const Tables& t) {
                         return reduced(t, noiseFrame(layout, 150, 40, matrix, range), QRect(3, 6, 141, 30), 3);
                     }});
    }
    for (const QSize s : {QSize(1, 1), QSize(33, 7), QSize(64, 4), QSize(81, 11)})
        c.push_back({"BGRA to 4:2:0, " + std::to_string(s.width()) + "x" + std::to_string(s.height()),
                     [=](const Tables& t) { return toYuv(t, s.width(), s.height()); }});
    return c;
}

} // namespace

TEST(KernelAgreement, VectorLoopsGiveThePlainLoopsBytes)
{
    if (!processorRunsAvx2() || !vectorTables().canvas)
        GTEST_SKIP() << "no AVX2 loops on this processor";
    for (const Case& c : exactCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> plain = c.render(plainTables()), vector = c.render(vectorTables());
        ASSERT_EQ(plain.size(), vector.size());
        const auto diff = std::mismatch(plain.begin(), plain.end(), vector.begin());
        EXPECT_TRUE(diff.first == plain.end())
            << "byte " << (diff.first - plain.begin()) << " of " << plain.size() << ": plain " << int(*diff.first)
            << ", vector " << int(*diff.second);
    }
}

TEST(KernelAgreement, LensLoopsAgreeWithinOneLevel)
{
    if (!processorRunsAvx2() || !vectorTables().lens)
        GTEST_SKIP() << "no AVX2 loops on this processor";
    const struct {
        std::string name;
        std::vector<LensState> states;
        double m;
    } cases[] = {
        {"one lens", {LensState {QPointF(86.3, 60.2), 47.5, 2.2}}, 131},
        {"over the edge", {LensState {QPointF(150.5, 12.7), 40, 1.6}}, 131},
        {"several, no shadow blur", {LensState {QPointF(60, 70), 30, 1.4}, LensState {QPointF(64.5, 71.25), 30.5, 1.45}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> plain = lensLevels(plainTables(), c.states, c.m);
        const std::vector<float> vector = lensLevels(vectorTables(), c.states, c.m);
        float worst = 0;
        int drawnApart = 0;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            worst = std::max(worst, std::abs(plain[i] - vector[i]));
            if (i % 4 == 3 && (plain[i] > 0) != (vector[i] > 0))
                ++drawnApart;
        }
        EXPECT_LT(worst, 1.0f) << "levels apart at most";
        // The faint edge of the shadow too: a pixel one loop leaves out, the other must too.
        EXPECT_EQ(drawnApart, 0) << "pixels drawn by one loop only";
        EXPECT_GT(*std::max_element(plain.begin(), plain.end()), 100.0f) << "the lens drew something";
    }
}

// QUORBEL_NO_AVX2=1 (the ".plain" registrations of the tests) must put every
// module on its plain loops, and nothing else may.
TEST(KernelAgreement, TheSwitchPicksThePlainTables)
{
    const char* off = std::getenv("QUORBEL_NO_AVX2");
    const bool plain = (off && std::strcmp(off, "1") == 0) || !processorRunsAvx2() || !vectorTables().canvas;
    EXPECT_EQ(av::cpuHasAvx2(), !plain);
    const Tables want = plain ? plainTables() : vectorTables();
    EXPECT_EQ(&canvasKernels(), want.canvas);
    EXPECT_EQ(&videoFrameKernels(), want.frame);
    EXPECT_EQ(&lensKernels(), want.lens);
    EXPECT_EQ(&yuvConversionKernels(), want.yuv);
}
