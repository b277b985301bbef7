#include "editor/window/timeline_shapes.h"

#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "render/backdrop.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace quorbel {

namespace {

constexpr double kPadX = 7, kPadY = 3, kSymbolGap = 4;

const QFont& pillFont()
{
    static const QFont f = Theme::font(10, QFont::Bold);
    return f;
}

double symbolSide() { return QFontMetricsF(pillFont()).height() * 0.85; }

} // namespace

QPainterPath smoothRect(const QRectF& rect, double radius) { return continuousRoundedRect(rect, radius); }

QSize FilmstripPill::size() const
{
    const QFontMetricsF fm(pillFont());
    double w = 0;
    if (!symbol.isEmpty())
        w += symbolSide();
    if (!text.isEmpty())
        w += fm.horizontalAdvance(text) + (symbol.isEmpty() ? 0 : kSymbolGap);
    return QSize(static_cast<int>(std::ceil(w + 2 * kPadX)), static_cast<int>(std::ceil(fm.height() + 2 * kPadY)));
}

void FilmstripPill::paint(QPainter& p, const QRectF& area) const
{
    const QSizeF s = size();
    const QRectF r(area.center().x() - s.width() / 2, area.center().y() - s.height() / 2, s.width(), s.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow: black at 0.4, radius 2, no offset, as a few widening rings.
    for (int i = 2; i >= 1; --i) {
        QPainterPath ring;
        const QRectF g = r.adjusted(-i, -i, i, i);
        ring.addRoundedRect(g, g.height() / 2, g.height() / 2);
        p.fillPath(ring, QColor::fromRgbF(0, 0, 0, 0.4f / (i + 1)));
    }
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(capsule, fill);
    double x = r.left() + kPadX;
    if (!symbol.isEmpty()) {
        const double side = symbolSide();
        const QPixmap pm = symbolPixmap(symbol, side, textColor, p.device() ? p.device()->devicePixelRatioF() : 1);
        p.drawPixmap(QPointF(x, r.center().y() - side / 2), pm);
        x += side + (text.isEmpty() ? 0 : kSymbolGap);
    }
    if (!text.isEmpty()) {
        p.setFont(pillFont());
        p.setPen(textColor);
        const QFontMetricsF fm(pillFont());
        p.drawText(QPointF(x, r.center().y() - fm.height() / 2 + fm.ascent()), text);
    }
    p.restore();
}

} // namespace quorbel
