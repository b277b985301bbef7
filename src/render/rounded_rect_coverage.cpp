#include "render/canvas.h"

#include "platform/av/parallel_rows.h"
#include "render/canvas_kernels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorbel {

RoundedRectCoverage::RoundedRectCoverage(const QRectF& rect, double radius)
{
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0)
        || std::abs(x) > 1e7 || std::abs(y) > 1e7 || w > 1e7 || h > 1e7)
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

void blendLinePlain(std::uint32_t* d, const std::uint32_t* line, const float* cov, int n)
{
    for (int x = 0; x < n; ++x)
        blendPixel(d[x], line[x], cov[x]);
}

void blendLine(std::uint32_t* d, const std::uint32_t* line, const float* cov, int n)
{
    canvasKernels().blendLine(d, line, cov, n);
}

void fillCoveredPlain(std::uint32_t* d, const float* cov, int n, Premul c)
{
    for (int x = 0; x < n; ++x) {
        const float k = cov[x] * 255.0f;
        if (k <= 0)
            continue;
        d[x] = over(d[x], c.b * k, c.g * k, c.r * k, c.a * k);
    }
}

void fillRoundedRect(const Canvas& dst, const QRectF& rect, double radius, Premul c)
{
    fillRoundedRect(canvasKernels(), dst, rect, radius, c);
}

void fillRoundedRect(const CanvasKernels& k, const Canvas& dst, const QRectF& rect, double radius, Premul c)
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
        k.fillCovered(dst.pixels(y) + (area.x() - dst.x0), rowCov.data(), area.width(), c);
    }
}

void compositeMasked(const Canvas& dst, const Canvas& src, const QRect& area, const RowCoverage& coverage)
{
    compositeMasked(canvasKernels(), dst, src, area, coverage);
}

void compositeMasked(const CanvasKernels& k, const Canvas& dst, const Canvas& src, const QRect& area0,
                     const RowCoverage& coverage)
{
    if (!dst.valid() || !src.valid())
        return;
    const QRect area = area0.intersected(dst.bounds()).intersected(src.bounds());
    if (area.isEmpty())
        return;
    av::parallelRows(area.y(), area.bottom() + 1, [&](int ya, int yb) {
        std::vector<float> cov(std::size_t(area.width()));
        for (int y = ya; y < yb; ++y) {
            coverage(y, area.x(), area.right() + 1, cov.data());
            k.blendLine(dst.pixels(y) + (area.x() - dst.x0), src.pixels(y) + (area.x() - src.x0), cov.data(),
                        area.width());
        }
    }, area.width());
}

} // namespace quorbel
