#pragma once
// The two ways the renderer counts rows. Frame geometry is y-up: a QRect (or a
// RectD) of the renderer has its origin at the picture's bottom-left corner.
// Pixel memory counts rows from the top: QImage, cv::Mat and decoded frames.
// An ImageRect is a rectangle in those terms, and the flips below (with
// Canvas::imageRect) are the one place a y-up rectangle becomes one or back.

#include "model/geometry.h"

#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace quorbel {

// Whole pixels of a picture counted from its top-left corner.
struct ImageRect {
    int x = 0, y = 0, width = 0, height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const ImageRect&) const = default;

    // The y-up rectangle `r` of a picture `pictureHeight` rows high, and back.
    static ImageRect fromYUp(const QRect& r, int pictureHeight)
    {
        return {r.x(), pictureHeight - (r.y() + r.height()), r.width(), r.height()};
    }
    QRect toYUp(int pictureHeight) const { return QRect(x, pictureHeight - (y + height), width, height); }

    // The same pixels in a QImage's own terms (Qt counts an image's rows from the top).
    static ImageRect fromQImageRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
    QRect toQImageRect() const { return QRect(x, y, width, height); }
};

// A model rectangle as Qt's (both y-up here).
inline QRectF toQ(const RectD& r) { return QRectF(r.x, r.y, r.w, r.h); }

// The whole pixels a y-up rectangle touches; empty for a rectangle that is not
// finite or lies absurdly far out.
inline QRect pixelsOf(double x0, double y0, double x1, double y1)
{
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return {};
    constexpr double lim = 1e7;
    x0 = std::clamp(std::floor(x0), -lim, lim);
    y0 = std::clamp(std::floor(y0), -lim, lim);
    x1 = std::clamp(std::ceil(x1), -lim, lim);
    y1 = std::clamp(std::ceil(y1), -lim, lim);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
}
inline QRect pixelsOf(const RectD& r) { return pixelsOf(r.x, r.y, r.x + r.w, r.y + r.h); }

} // namespace quorbel
