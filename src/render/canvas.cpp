#include "render/canvas.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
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

void blendLine(std::uint32_t* d, const std::uint32_t* line, const float* cov, int n)
{
    int x = 0;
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
                std::uint32_t* d = dst.pixels(y);
                for (int x = area.x(); x <= area.right(); ++x)
                    d[x - dst.x0] = overInt(d[x - dst.x0], s[x - ox]);
            }
        }, area.width());
        return;
    }

    // Bilinear with transparent outside: taps past the edge read as zero.
    struct T {
        int i0;
        float w0, w1;
    };
    auto taps = [](int begin, int end, double s, double t, int n) {
        std::vector<T> out(std::size_t(end - begin));
        for (int X = begin; X < end; ++X) {
            const double u = (X + 0.5 - t) / s - 0.5;
            const double fl = std::floor(u);
            const float w = float(u - fl);
            const int i0 = floorInt(fl);
            float w0 = (i0 >= 0 && i0 < n) ? 1 - w : 0;
            float w1 = (i0 + 1 >= 0 && i0 + 1 < n) ? w : 0;
            out[std::size_t(X - begin)] = {i0, w0, w1};
        }
        return out;
    };
    const std::vector<T> cols = taps(area.x(), area.right() + 1, map.sx, map.tx, sw);
    const std::vector<T> rows = taps(area.y(), area.bottom() + 1, map.sy, map.ty, sh);
    auto srcRow = [&](int j) { return reinterpret_cast<const std::uint32_t*>(src.constScanLine(sh - 1 - j)); };

    parallelRows(area.y(), area.bottom() + 1, [&](int ya, int yb) {
    for (int y = ya; y < yb; ++y) {
        const T& ry = rows[std::size_t(y - area.y())];
        if (ry.w0 == 0 && ry.w1 == 0)
            continue;
        const std::uint32_t* r0 = ry.w0 > 0 ? srcRow(ry.i0) : nullptr;
        const std::uint32_t* r1 = ry.w1 > 0 ? srcRow(ry.i0 + 1) : nullptr;
        std::uint32_t* d = dst.pixels(y);
        for (int x = area.x(); x <= area.right(); ++x) {
            const T& cx = cols[std::size_t(x - area.x())];
            float acc[4] = {0, 0, 0, 0};
            auto add = [&](const std::uint32_t* row, float wy) {
                if (!row)
                    return;
                if (cx.w0 > 0) {
                    const std::uint32_t p = row[cx.i0];
                    const float w = wy * cx.w0;
                    acc[0] += float(p & 0xff) * w;
                    acc[1] += float((p >> 8) & 0xff) * w;
                    acc[2] += float((p >> 16) & 0xff) * w;
                    acc[3] += float(p >> 24) * w;
                }
                if (cx.w1 > 0) {
                    const std::uint32_t p = row[cx.i0 + 1];
                    const float w = wy * cx.w1;
                    acc[0] += float(p & 0xff) * w;
                    acc[1] += float((p >> 8) & 0xff) * w;
                    acc[2] += float((p >> 16) & 0xff) * w;
                    acc[3] += float(p >> 24) * w;
                }
            };
            add(r0, ry.w0);
            add(r1, ry.w1);
            if (acc[3] <= 0 && acc[0] <= 0 && acc[1] <= 0 && acc[2] <= 0)
                continue;
            std::uint32_t& out = d[x - dst.x0];
            out = over(out, acc[0] * opacity, acc[1] * opacity, acc[2] * opacity, acc[3] * opacity);
        }
    }
    }, std::int64_t(area.width()) * 4);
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
        std::uint32_t* d = dst.pixels(y);
        for (int x = area.x(); x <= area.right(); ++x) {
            const float k = rowCov[std::size_t(x - area.x())] * 255.0f;
            if (k <= 0)
                continue;
            std::uint32_t& out = d[x - dst.x0];
            out = over(out, c.b * k, c.g * k, c.r * k, c.a * k);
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
    // Column weights in the two forms the loops use, made once.
    std::vector<std::vector<std::uint32_t>> colFixed(n);
    for (std::size_t i = 0; i < n; ++i) {
        colFixed[i].resize(cols[i].size());
        for (std::size_t x = 0; x < cols[i].size(); ++x)
            colFixed[i][x] = std::uint32_t(cols[i][x].w * 256.0f + 0.5f);
    }
    auto srcRow = [&](int j) { return reinterpret_cast<const std::uint32_t*>(src.data + qsizetype(src.height - 1 - j) * src.stride); };
    const int aw = area.width();

    parallelRows(area.y(), area.bottom() + 1, [&](int ya, int yb) {
        std::vector<float> cov(static_cast<std::size_t>(aw));
        std::vector<float> acc(n > 1 ? std::size_t(aw) * 4 : 0);
        std::vector<std::uint32_t> line(static_cast<std::size_t>(aw));
        for (int y = ya; y < yb; ++y) {
            if (n == 1) {
                // Fixed-point bilinear: one sample needs no float sum.
                const BilinearTap& ry = rows[0][std::size_t(y - area.y())];
                const std::uint32_t* r0 = srcRow(ry.i0);
                const std::uint32_t* r1 = srcRow(ry.i1);
                const std::uint32_t wy = std::uint32_t(ry.w * 256.0f + 0.5f), wy0 = 256 - wy;
                const BilinearTap* ct = cols[0].data();
                const std::uint32_t* cw = colFixed[0].data();
                for (int x = 0; x < aw; ++x) {
                    const BilinearTap& c = ct[x];
                    const std::uint32_t wx = cw[x], wx0 = 256 - wx;
                    const std::uint32_t a = r0[c.i0], b = r0[c.i1], cc = r1[c.i0], d = r1[c.i1];
                    // Two channels at a time in 32-bit lanes (each product < 2^16).
                    const std::uint32_t topRB = (a & 0xff00ff) * wx0 + (b & 0xff00ff) * wx;
                    const std::uint32_t topGA = ((a >> 8) & 0xff00ff) * wx0 + ((b >> 8) & 0xff00ff) * wx;
                    const std::uint32_t botRB = (cc & 0xff00ff) * wx0 + (d & 0xff00ff) * wx;
                    const std::uint32_t botGA = ((cc >> 8) & 0xff00ff) * wx0 + ((d >> 8) & 0xff00ff) * wx;
                    auto mix = [&](std::uint32_t top, std::uint32_t bot, int shift) {
                        const std::uint64_t lo = std::uint64_t(top & 0xffff) * wy0 + std::uint64_t(bot & 0xffff) * wy;
                        const std::uint64_t hi = std::uint64_t(top >> 16) * wy0 + std::uint64_t(bot >> 16) * wy;
                        return std::uint32_t(((lo + 32768) >> 16) << shift) | std::uint32_t(((hi + 32768) >> 16) << (shift + 16));
                    };
                    line[std::size_t(x)] = mix(topRB, botRB, 0) | mix(topGA, botGA, 8);
                }
            } else {
                std::fill(acc.begin(), acc.end(), 0.0f);
                for (std::size_t i = 0; i < n; ++i) {
                    const BilinearTap& ry = rows[i][std::size_t(y - area.y())];
                    const std::uint32_t* r0 = srcRow(ry.i0);
                    const std::uint32_t* r1 = srcRow(ry.i1);
                    const BilinearTap* ct = cols[i].data();
                    float* ac = acc.data();
#if defined(__SSE2__)
                    const __m128 wy = _mm_set1_ps(ry.w);
                    const __m128i zero = _mm_setzero_si128();
                    auto px = [&](std::uint32_t p) {
                        const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), zero), zero);
                        return _mm_cvtepi32_ps(v);
                    };
                    for (int x = 0; x < aw; ++x) {
                        const BilinearTap& c = ct[x];
                        const __m128 wx = _mm_set1_ps(c.w);
                        const __m128 a = px(r0[c.i0]), b = px(r0[c.i1]), cc = px(r1[c.i0]), d = px(r1[c.i1]);
                        const __m128 top = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), wx));
                        const __m128 bot = _mm_add_ps(cc, _mm_mul_ps(_mm_sub_ps(d, cc), wx));
                        float* o = ac + std::size_t(x) * 4;
                        _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bot, top), wy))));
                    }
#else
                    const float wy = ry.w, wy0 = 1 - ry.w;
                    for (int x = 0; x < aw; ++x) {
                        const BilinearTap& c = ct[x];
                        const float w00 = (1 - c.w) * wy0, w01 = c.w * wy0, w10 = (1 - c.w) * wy, w11 = c.w * wy;
                        const std::uint32_t a = r0[c.i0], b = r0[c.i1], cc = r1[c.i0], d = r1[c.i1];
                        for (int ch = 0; ch < 4; ++ch) {
                            const int sh = ch * 8;
                            ac[x * 4 + ch] += float((a >> sh) & 0xff) * w00 + float((b >> sh) & 0xff) * w01
                                + float((cc >> sh) & 0xff) * w10 + float((d >> sh) & 0xff) * w11;
                        }
                    }
#endif
                }
                const float inv = 1.0f / float(n);
                for (int x = 0; x < aw; ++x)
                    line[std::size_t(x)] = packPixel(acc[std::size_t(x) * 4] * inv, acc[std::size_t(x) * 4 + 1] * inv,
                                                     acc[std::size_t(x) * 4 + 2] * inv, acc[std::size_t(x) * 4 + 3] * inv);
            }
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
