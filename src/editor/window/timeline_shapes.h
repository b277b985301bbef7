#pragma once
// Small drawing pieces the editor window and its timeline share: rounded
// rectangles with continuous corners in view coordinates, and the small
// capsule tag of the filmstrip.

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

namespace quorbel {

// A rectangle with continuous corners (the renderer's shape).
QPainterPath smoothRect(const QRectF& rect, double radius);

// The filmstrip's tag: the text (after the symbol when there is one) at 10
// bold in `text`, 7 by 3 of inset, on a capsule of `fill` with a soft shadow.
struct FilmstripPill {
    QString symbol; // empty: none
    QString text;   // empty: the symbol alone
    QColor fill;
    QColor textColor;

    QSize size() const;
    // Drawn at its size, centred in `area`.
    void paint(QPainter& painter, const QRectF& area) const;
};

} // namespace quorbel
