#include "render/key_badge_image.h"

#include "render/fonts.h"
#include "render/styled_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quorbel {

std::optional<QImage> makeKeyImage(const std::string& label, double scale)
{
    const double f = 46 * scale;
    if (!std::isfinite(f) || !(f > 0) || f > double(maxImageSide))
        return std::nullopt;
    QFont font = systemFont(QFont::DemiBold, f);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.04 * f);

    const QString text = QString::fromStdString(label);
    const FontExtent extent = fontExtent(font);
    const double w = text.isEmpty() ? 0 : lineWidth(font, text);
    const double p = 0.62 * f;
    const double q = 0.36 * f;
    const std::optional<int> W = imageSide(2 * p + w);
    const std::optional<int> H = imageSide(2 * q + (extent.ascender - extent.descender));
    if (!W || !H)
        return std::nullopt;
    QImage image = textBitmap(*W, *H);
    if (image.isNull())
        return std::nullopt;

    const double r = 0.32 * *H;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QPainterPath box;
    box.addRoundedRect(QRectF(0, 0, *W, *H), r, r);
    painter.fillPath(box, drawingColor(0.07, 0.07, 0.09, 0.82));

    QPainterPath rim;
    rim.addRoundedRect(QRectF(0, 0, *W, *H).adjusted(scale, scale, -scale, -scale), r, r);
    painter.strokePath(rim, QPen(drawingColor(1, 1, 1, 0.16), std::max(2 * scale, 1.0)));

    if (!text.isEmpty()) {
        QTextLayout layout(text, font, &image);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            line.setLineWidth(1e6);
            line.setPosition(QPointF(0, 0));
        }
        layout.endLayout();
        if (line.isValid()) {
            // Baseline q − d above the bottom edge, in the picture's rows.
            const double baselineDown = double(*H) - (q - extent.descender);
            painter.setPen(drawingColor(1, 1, 1, 1));
            layout.draw(&painter, QPointF(p, baselineDown - line.ascent()));
        }
    }
    painter.end();
    return image;
}

} // namespace quorbel
