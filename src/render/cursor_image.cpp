#include "render/cursor_image.h"

#include "render/backdrop.h"
#include "render/canvas.h"

#include <QPainter>
#include <QPolygonF>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace quorbel {

namespace {

QColor opaque(const RGBA& c, double alpha)
{
    auto cl = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    return QColor::fromRgbF(float(cl(c.r)), float(cl(c.g)), float(cl(c.b)), float(cl(alpha)));
}

// A drop shadow under a filled shape, the way a 2-D context draws one: the
// shape's coverage, moved by `offsetDown` pixels (rows grow downwards), blurred
// over `blur` (a Gaussian of sigma blur / 2) and tinted black at `alpha`.
QImage dropShadow(QSize size, double offsetDown, double blur, double alpha,
                  const std::function<void(QPainter&)>& paintShape)
{
    QImage shadow = newBitmap(size.width(), size.height());
    if (shadow.isNull())
        return shadow;
    {
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.translate(0, offsetDown);
        paintShape(p);
    }
    cv::Mat m(shadow.height(), shadow.width(), CV_8UC4, shadow.bits(), std::size_t(shadow.bytesPerLine()));
    cv::Mat a;
    cv::extractChannel(m, a, 3);
    cv::Mat f;
    a.convertTo(f, CV_32F, alpha);
    gaussianBlur(f, blur / 2, cv::BORDER_CONSTANT);
    f.convertTo(a, CV_8U);
    m.setTo(cv::Scalar::all(0));
    cv::insertChannel(a, m, 3);
    return shadow;
}

// The arrow, dark with a light rim or the other way round, over its shadow;
// `p` is the margin the shadow needs around the shape.
std::optional<CursorImage> arrowCursor(bool dark, double h, double p)
{
    const QColor black = QColor::fromRgbF(0, 0, 0, 1), white = QColor::fromRgbF(1, 1, 1, 1);
    const double Wd = std::ceil(0.62 * h + 2 * p), Bd = std::ceil(h + 2 * p);
    if (!bitmapSizeAllowed(std::int64_t(Wd), std::int64_t(Bd)))
        return std::nullopt;
    QImage img = newBitmap(std::int64_t(Wd), std::int64_t(Bd));
    if (img.isNull())
        return std::nullopt;
    const double B = Bd, T = B - p;
    // The outline in y-up bitmap pixels; rows run downwards, so y becomes B − y.
    const QPointF up[] = {{p, T},
                          {p, T - 0.8 * h},
                          {p + 0.2 * h, T - 0.63 * h},
                          {p + 0.33 * h, T - 0.93 * h},
                          {p + 0.46 * h, T - 0.87 * h},
                          {p + 0.33 * h, T - 0.58 * h},
                          {p + 0.58 * h, T - 0.58 * h}};
    QPolygonF poly;
    for (const QPointF& q : up)
        poly << QPointF(q.x(), B - q.y());
    auto shape = [&](QPainter& pp) {
        pp.setPen(Qt::NoPen);
        pp.setBrush(black);
        pp.drawPolygon(poly, Qt::WindingFill);
    };
    const QImage shadow = dropShadow(img.size(), 0.04 * h, 0.12 * h, 0.35, shape);
    QPainter pp(&img);
    pp.setRenderHint(QPainter::Antialiasing, true);
    if (!shadow.isNull())
        pp.drawImage(0, 0, shadow);
    pp.setPen(Qt::NoPen);
    pp.setBrush(dark ? black : white);
    pp.drawPolygon(poly, Qt::WindingFill);
    QPen pen(dark ? white : black, std::max(0.07 * h, 1.5), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pp.setPen(pen);
    pp.setBrush(Qt::NoBrush);
    pp.drawPolygon(poly);
    pp.end();
    return CursorImage {img, QPointF(p, T)};
}

// The dot (with its shadow) or the ring in the accent colour.
std::optional<CursorImage> roundCursor(bool dot, double h, double p, const RGBA& accent)
{
    const QColor black = QColor::fromRgbF(0, 0, 0, 1), white = QColor::fromRgbF(1, 1, 1, 1);
    const double d = dot ? 0.5 * h : 1.4 * h;
    const double nd = std::ceil(2 * p + d);
    if (!bitmapSizeAllowed(std::int64_t(nd), std::int64_t(nd)))
        return std::nullopt;
    QImage img = newBitmap(std::int64_t(nd), std::int64_t(nd));
    if (img.isNull())
        return std::nullopt;
    const double n = nd;
    // (p, p, d, d) in y-up pixels, as rows counted from the top.
    const QRectF circle(p, n - p - d, d, d);
    const double inset = 0.04 * h;
    const QRectF inner = circle.adjusted(inset, inset, -inset, -inset);
    if (dot) {
        auto shape = [&](QPainter& pp) {
            pp.setPen(Qt::NoPen);
            pp.setBrush(black);
            pp.drawEllipse(circle);
        };
        const QImage shadow = dropShadow(img.size(), 0.03 * h, 0.1 * h, 0.35, shape);
        QPainter pp(&img);
        pp.setRenderHint(QPainter::Antialiasing, true);
        if (!shadow.isNull())
            pp.drawImage(0, 0, shadow);
        shape(pp);
        pp.setPen(QPen(white, std::max(0.08 * h, 1.5)));
        pp.setBrush(Qt::NoBrush);
        pp.drawEllipse(inner);
        pp.end();
    } else {
        QPainter pp(&img);
        pp.setRenderHint(QPainter::Antialiasing, true);
        pp.setPen(Qt::NoPen);
        pp.setBrush(opaque(accent, 0.28));
        pp.drawEllipse(circle);
        pp.setPen(QPen(opaque(accent, 0.9), std::max(0.07 * h, 1.5)));
        pp.setBrush(Qt::NoBrush);
        pp.drawEllipse(inner);
        const double cd = 0.16 * h;
        pp.setPen(Qt::NoPen);
        pp.setBrush(black);
        pp.drawEllipse(QRectF(n / 2 - cd / 2, n / 2 - cd / 2, cd, cd));
        pp.end();
    }
    return CursorImage {img, QPointF(n / 2, n / 2)};
}

} // namespace

std::optional<CursorImage> makeCursorImage(CursorStyle style, double h, const RGBA& accent)
{
    if (style == CursorStyle::hidden || !std::isfinite(h) || std::abs(h) > kMaxBitmapSide)
        return std::nullopt;
    const double p = std::max(0.25 * h, 4.0);
    if (style == CursorStyle::arrow || style == CursorStyle::whiteArrow)
        return arrowCursor(style == CursorStyle::arrow, h, p);
    return roundCursor(style == CursorStyle::dot, h, p, accent);
}

} // namespace quorbel
