#include "render/styled_text.h"

#include "render/fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace quorbel {

namespace {

float unit(double v)
{
    if (!(v > 0))
        return 0.f; // also catches NaN
    return v >= 1 ? 1.f : static_cast<float>(v);
}

void drawLine(QPainter& painter, const StyledLine& line, const QFont& font, double baselineDown,
              const QPen* outline)
{
    if (line.text.isEmpty())
        return;
    QTextLayout layout(line.text, font, painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const StyledRun& run : line.runs) {
        QTextLayout::FormatRange range;
        range.start = run.start;
        range.length = run.length;
        range.format.setForeground(run.color);
        if (outline)
            range.format.setTextOutline(*outline);
        formats.push_back(range);
    }
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    if (!textLine.isValid()) {
        layout.endLayout();
        return;
    }
    textLine.setLineWidth(1e6);
    textLine.setPosition(QPointF(0, 0));
    layout.endLayout();
    // Place the line so that its baseline, not its top, lands where asked.
    layout.draw(&painter, QPointF(line.x, baselineDown - textLine.ascent()));
}

// A soft black copy of what `layer` holds, the way a drawing shadow falls:
// `sigma` blur, alpha scaled by `alpha`.
QImage shadowOf(const QImage& layer, double sigma, double alpha)
{
    QImage shadow(layer.size(), QImage::Format_ARGB32_Premultiplied);
    if (shadow.isNull())
        return {};
    shadow.fill(Qt::transparent);
    const cv::Mat src(layer.height(), layer.width(), CV_8UC4, const_cast<uchar*>(layer.constBits()),
                      static_cast<size_t>(layer.bytesPerLine()));
    cv::Mat a;
    cv::extractChannel(src, a, 3);
    if (sigma > 0.01)
        cv::GaussianBlur(a, a, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
    a.convertTo(a, CV_8U, alpha);
    cv::Mat dst(shadow.height(), shadow.width(), CV_8UC4, shadow.bits(), static_cast<size_t>(shadow.bytesPerLine()));
    cv::insertChannel(a, dst, 3); // black, premultiplied: colour channels stay 0
    return shadow;
}

} // namespace

QColor drawingColor(double r, double g, double b, double a)
{
    return QColor::fromRgbF(unit(r), unit(g), unit(b), unit(a));
}

QColor drawingColor(const RGBA& c)
{
    return drawingColor(c.r, c.g, c.b, c.a);
}

double lineWidth(const QFont& font, const QString& text)
{
    const QImage device = textDevice();
    return QFontMetricsF(font, &device).horizontalAdvance(text);
}

FontExtent fontExtent(const QFont& font)
{
    const QImage device = textDevice();
    const QFontMetricsF metrics(font, &device);
    return FontExtent {metrics.ascent(), -metrics.descent()};
}

QImage drawStyledText(const StyledBlock& b)
{
    QImage image = textBitmap(b.width, b.height);
    if (image.isNull())
        return {};
    const double W = b.width;
    const double H = b.height;
    const double L = b.pitch;
    const double s = b.size;
    const bool casts = b.style == TextStyle::outline || b.style == TextStyle::plain;

    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        switch (b.style) {
        case TextStyle::darkPill:
        case TextStyle::lightPill:
        case TextStyle::colorPill: {
            QColor fill = b.style == TextStyle::darkPill    ? drawingColor(0, 0, 0, b.darkPillAlpha)
                          : b.style == TextStyle::lightPill ? drawingColor(1, 1, 1, 0.94)
                                                            : drawingColor(b.accent.r, b.accent.g, b.accent.b, 1);
            QPainterPath pill;
            pill.addRoundedRect(QRectF(0, 0, W, H), b.pillRadius, b.pillRadius);
            painter.fillPath(pill, fill);
            break;
        }
        case TextStyle::highlight: {
            QPainterPath bars;
            bars.setFillRule(Qt::WindingFill);
            for (std::size_t i = 0; i < b.barWidths.size(); ++i) {
                const double w = b.barWidths[i];
                const double bottomUp = (H - b.margin) - double(i + 1) * L + 0.08 * L;
                const double height = 0.84 * L;
                const QRectF bar((W - w) / 2 - 0.15 * s, H - (bottomUp + height), w + 0.3 * s, height);
                bars.addRoundedRect(bar, 0.12 * s, 0.12 * s);
            }
            painter.fillPath(bars, drawingColor(b.accent.r, b.accent.g, b.accent.b, 0.9));
            break;
        }
        case TextStyle::outline:
        case TextStyle::plain:
            break;
        }
    }

    // Text goes on a layer of its own when it casts a shadow, so the shadow can
    // be made from exactly what was drawn.
    QImage textLayer = casts ? textBitmap(b.width, b.height) : QImage();
    QImage& target = casts ? textLayer : image;
    if (target.isNull())
        return {};
    {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QPen outline(Qt::black, 0.06 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        const double a = b.extent.ascender;
        const double d = b.extent.descender;
        for (std::size_t j = 0; j < b.lines.size(); ++j) {
            const double baselineUp = (H - b.margin) - double(j + 1) * L + (L - (a - d)) / 2 - d;
            drawLine(painter, b.lines[j], b.font, H - baselineUp,
                     b.style == TextStyle::outline ? &outline : nullptr);
        }
    }
    if (casts) {
        const QImage shadow = shadowOf(textLayer, 5.0 * b.scale, b.shadowAlpha);
        QPainter painter(&image);
        if (!shadow.isNull())
            painter.drawImage(QPointF(0, 2.0 * b.scale), shadow); // downwards on the picture
        painter.drawImage(QPointF(0, 0), textLayer);
    }
    return image;
}

} // namespace quorbel
