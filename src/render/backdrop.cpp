#include "render/backdrop.h"

#include "platform/av/parallel_rows.h"

#include <QImageReader>
#include <QPainter>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace quorbel {

namespace {

constexpr double kReach = 1.52866483;

bool finite(double v) { return std::isfinite(v); }

QImage flatImage(QSize size, Premul c)
{
    QImage img = newBitmap(size.width(), size.height());
    if (!img.isNull())
        fill(Canvas::wrap(img), c);
    return img;
}

QImage gradientImage(const GradientPreset& preset, QSize size)
{
    QImage img = newBitmap(size.width(), size.height());
    if (img.isNull())
        return img;
    const int W = size.width(), H = size.height();
    const Premul a = premul(preset.from), b = premul(preset.to);
    // From the top-left corner (0, H) to the bottom-right (W, 0): in rows counted
    // from the top, the position along the axis is ((x + ½)·W + (row + ½)·H) / (W² + H²).
    const double inv = 1.0 / (double(W) * W + double(H) * H);
    av::parallelRows(0, H, [&](int ra, int rb) {
        for (int r = ra; r < rb; ++r) {
            auto* p = reinterpret_cast<std::uint32_t*>(img.scanLine(r));
            const double rowPart = (r + 0.5) * H;
            for (int x = 0; x < W; ++x) {
                const double t = std::clamp(((x + 0.5) * W + rowPart) * inv, 0.0, 1.0);
                const float s = float(t * t * (3 - 2 * t)); // the smooth gradient's S-curve
                auto ch = [&](float u, float v) {
                    const float c = (u + (v - u) * s) * 255.0f + 0.5f;
                    return std::uint32_t(std::clamp(c, 0.0f, 255.0f));
                };
                p[x] = ch(a.b, b.b) | (ch(a.g, b.g) << 8) | (ch(a.r, b.r) << 16) | (ch(a.a, b.a) << 24);
            }
        }
    });
    return img;
}

// The picture decoded no larger than it needs to be to cover `size`.
QImage loadPicture(const std::string& path, QSize size)
{
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(true);
    QSize stored = reader.size();
    if (stored.isValid() && stored.width() > 0 && stored.height() > 0) {
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const QSize shown = turned ? stored.transposed() : stored;
        const double s = std::max(double(size.width()) / shown.width(), double(size.height()) / shown.height());
        if (s < 1) {
            const int w = std::max(1, int(std::ceil(stored.width() * s)));
            const int h = std::max(1, int(std::ceil(stored.height() * s)));
            reader.setScaledSize(QSize(w, h));
        }
    }
    QImage img = reader.read();
    if (img.isNull())
        return img;
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

QImage makeBackground(const BackgroundSettings& bg, QSize size)
{
    const int W = size.width(), H = size.height();
    if (!bitmapSizeAllowed(W, H))
        return {};
    switch (bg.kind) {
    case BackgroundKind::gradient:
        return gradientImage(GradientPreset::find(bg.gradientID), size);
    case BackgroundKind::solid:
        return flatImage(size, premul(bg.solid));
    case BackgroundKind::image:
        break;
    }
    QImage picture;
    if (bg.imagePath && !bg.imagePath->empty())
        picture = loadPicture(*bg.imagePath, size);
    if (picture.isNull())
        return flatImage(size, premul(kMissingPictureColour));
    const double iw = picture.width(), ih = picture.height();
    if (!(iw > 0) || !(ih > 0))
        return {};
    QImage out = newBitmap(W, H);
    if (out.isNull())
        return out;
    const double s = std::max(W / iw, H / ih);
    const AxisMap place {s, s, W / 2.0 - iw * s / 2.0, H / 2.0 - ih * s / 2.0};
    // Sampling clamps to the picture's edge pixels: a picture that covers the
    // frame leaves no half-transparent rim.
    const AxisMap maps[1] = {place};
    drawScaledAverage(Canvas::wrap(out), Canvas::wrapConst(picture), QRect(0, 0, picture.width(), picture.height()),
                      maps, QRect(0, 0, W, H), [](int, int a, int b, float* cov) { std::fill(cov, cov + (b - a), 1.0f); });
    if (bg.blur > 0 && finite(bg.blur)) {
        // The frame's own edge pixels extend outward, so the edges stay opaque.
        cv::Mat m(H, W, CV_8UC4, out.bits(), std::size_t(out.bytesPerLine()));
        gaussianBlur(m, std::min(W, H) * bg.blur * 0.03, cv::BORDER_REPLICATE);
    }
    return out;
}

QPainterPath continuousRoundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    const double minX = rect.x(), minY = rect.y(), w = rect.width(), h = rect.height();
    if (!finite(minX) || !finite(minY) || !finite(w) || !finite(h))
        return path;
    const double maxX = minX + w, maxY = minY + h;
    const double rad = std::isnan(radius) ? 0.0 : radius;
    const double r = std::max(0.0, std::min(std::min(w, h) * 0.5 / kReach, rad));
    struct Corner {
        QPointF c, u, v;
    };
    const Corner corners[4] = {
        {{maxX, minY}, {-1, 0}, {0, 1}},
        {{maxX, maxY}, {0, -1}, {-1, 0}},
        {{minX, maxY}, {1, 0}, {0, -1}},
        {{minX, minY}, {0, 1}, {1, 0}},
    };
    for (int i = 0; i < 4; ++i) {
        const Corner& k = corners[i];
        auto P = [&](double a, double b) { return k.c + r * (a * k.u + b * k.v); };
        if (i == 0)
            path.moveTo(P(kReach, 0));
        else
            path.lineTo(P(kReach, 0));
        path.cubicTo(P(1.08849323, 0), P(0.86840689, 0), P(0.66993427, 0.065496));
        path.lineTo(P(0.63149399, 0.074911));
        path.cubicTo(P(0.37282392, 0.16905899), P(0.16905883, 0.37282401), P(0.074911, 0.63149399));
        path.cubicTo(P(0.02200001, 0.86840701), P(0, 1.08849299), P(0, kReach));
    }
    path.closeSubpath();
    return path;
}

QImage makeSmoothRectBitmap(double width, double height, double radius, const RGBA& colour)
{
    if (!finite(width) || !finite(height) || width > kMaxBitmapSide || height > kMaxBitmapSide)
        return {};
    const double wc = std::ceil(width), hc = std::ceil(height);
    if (wc < 1 || hc < 1)
        return {};
    QImage img = newBitmap(std::int64_t(wc), std::int64_t(hc));
    if (img.isNull())
        return img;
    const double rad = std::isnan(radius) ? 0.0 : radius;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    const Premul c = premul(colour);
    QColor qc = QColor::fromRgbF(c.a > 0 ? c.r / c.a : 0, c.a > 0 ? c.g / c.a : 0, c.a > 0 ? c.b / c.a : 0, c.a);
    p.setBrush(qc);
    // The shape sits at the bitmap's bottom-left: rows run top first, so it
    // starts hc − height rows down.
    const QRectF shape(0, hc - height, width, height);
    QPainterPath path = continuousRoundedRect(shape, std::min(std::min(width, height) * 0.5, rad));
    path.setFillRule(Qt::WindingFill);
    p.drawPath(path);
    p.end();
    return img;
}

QRect shadowArea(const QRectF& shape, double reach)
{
    const double x0 = shape.x() - reach, y0 = shape.y() - reach;
    const double x1 = shape.x() + shape.width() + reach, y1 = shape.y() + shape.height() + reach;
    if (!finite(x0) || !finite(y0) || !finite(x1) || !finite(y1) || std::abs(x0) > 1e7 || std::abs(y0) > 1e7
        || std::abs(x1) > 1e7 || std::abs(y1) > 1e7)
        return {};
    const int ix0 = int(std::floor(x0)), iy0 = int(std::floor(y0));
    const int ix1 = int(std::ceil(x1)), iy1 = int(std::ceil(y1));
    if (ix1 <= ix0 || iy1 <= iy0)
        return {};
    return QRect(ix0, iy0, ix1 - ix0, iy1 - iy0);
}

PlacedImage makeBlurredShape(const QRect& area, double sigma, const std::function<void(const Canvas&)>& drawShape)
{
    if (area.isEmpty() || !bitmapSizeAllowed(area.width(), area.height()))
        return {};
    QImage img = newBitmap(area.width(), area.height());
    if (img.isNull())
        return {};
    const Canvas canvas = Canvas::wrap(img, area.x(), area.y());
    drawShape(canvas);
    // Shadows are black: only the alpha channel is blurred, in float so a faint,
    // wide shadow keeps its smooth falloff.
    cv::Mat m(img.height(), img.width(), CV_8UC4, img.bits(), std::size_t(img.bytesPerLine()));
    cv::Mat alpha;
    cv::extractChannel(m, alpha, 3);
    cv::Mat f;
    alpha.convertTo(f, CV_32F);
    gaussianBlur(f, sigma, cv::BORDER_CONSTANT);
    f.convertTo(alpha, CV_8U);
    m.setTo(cv::Scalar::all(0));
    cv::insertChannel(alpha, m, 3);
    return PlacedImage {img, QPointF(area.x(), area.y())};
}

} // namespace quorbel
