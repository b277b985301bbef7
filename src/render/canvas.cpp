#include "render/canvas.h"

#include "platform/av/cpu_features.h"
#include "platform/av/parallel_rows.h"
#include "render/canvas_kernels.h"
#include "render/line_sampler.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace quorbel {

extern const CanvasKernels kCanvasAvx2; // canvas_avx2.cpp, where built

namespace {

const CanvasKernels kCanvasPlain = {averageLinePlain, false, overLinePlain, blendLinePlain, fillCoveredPlain};

inline float clamp01(double v)
{
    if (!(v > 0))
        return 0; // NaN too
    return v >= 1 ? 1.0f : float(v);
}

bool finiteAll(std::initializer_list<double> vs)
{
    for (double v : vs)
        if (!std::isfinite(v))
            return false;
    return true;
}


} // namespace

const CanvasKernels& plainCanvasKernels() { return kCanvasPlain; }

const CanvasKernels* avx2CanvasKernels() { return QUORBEL_AVX2_TABLE(kCanvasAvx2); }

const CanvasKernels& canvasKernels()
{
    static const CanvasKernels& picked = av::pickKernels(kCanvasPlain, avx2CanvasKernels());
    return picked;
}

void overLinePlain(std::uint32_t* d, const std::uint32_t* s, int n)
{
    for (int x = 0; x < n; ++x)
        d[x] = overInt(d[x], s[x]);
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
    av::parallelRows(0, dst.height, [&](int a, int b) {
        for (int r = a; r < b; ++r)
            std::memcpy(dst.data + qsizetype(r) * dst.stride, src.constScanLine(r), bytes);
    }, dst.width);
}

void compositeOver(const Canvas& dst, const QImage& src, const AxisMap& map, float opacity)
{
    compositeOver(canvasKernels(), dst, src, map, opacity);
}

void compositeOver(const CanvasKernels& k, const Canvas& dst, const QImage& src, const AxisMap& map, float opacity)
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
        av::parallelRows(area.y(), area.bottom() + 1, [&](int ya, int yb) {
            for (int y = ya; y < yb; ++y) {
                const auto* s = reinterpret_cast<const std::uint32_t*>(src.constScanLine(sh - 1 - (y - oy)));
                k.overLine(dst.pixels(y) + (area.x() - dst.x0), s + (area.x() - ox), area.width());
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
    std::vector<PairTap> cols(std::size_t(aw), PairTap {0, 0});
    for (int x = 0; x < aw; ++x) {
        const Tap c = tap(area.x() + x, map.sx, map.tx);
        const std::int32_t wb = std::int32_t(c.w * 4096.0f + 0.5f);
        cols[std::size_t(x)] = pairTap(c.i0, c.i0 >= 0 && c.i0 < sw ? 4096 - wb : 0,
                                       c.i0 + 1 >= 0 && c.i0 + 1 < sw ? wb : 0, pw);
    }
    const LineSampler sampler(k, std::move(cols), 1, pw, 4096);
    const float total = float(std::int32_t(opacity * 4096.0f + 0.5f));

    av::parallelRows(area.y(), area.bottom() + 1, [&](int ya, int yb) {
        for (int y = ya; y < yb; ++y) {
            const Tap r = tap(y, map.sy, map.ty);
            const bool in0 = r.i0 >= 0 && r.i0 < sh, in1 = r.i0 + 1 >= 0 && r.i0 + 1 < sh;
            const std::int32_t w1 = in1 ? std::int32_t(r.w * total + 0.5f) : 0;
            const std::int32_t w0 = in0 ? std::int32_t(total) - std::int32_t(r.w * total + 0.5f) : 0;
            if (w0 == 0 && w1 == 0)
                continue;
            const SampleRows rows {srcRow(in0 ? r.i0 : r.i0 + 1), srcRow(in1 ? r.i0 + 1 : r.i0), w0 | (w1 << 16)};
            sampler.sample(&rows, true, dst.pixels(y) + (area.x() - dst.x0));
        }
    }, std::int64_t(aw) * 4);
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
