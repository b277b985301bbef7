#include "recording/toolbar_grip.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace quorbel {

ToolbarGrip::ToolbarGrip(std::function<void()> onDragEnd, QWidget* parent)
    : QWidget(parent), onDragEnd_(std::move(onDragEnd))
{
    setFixedSize(18, 32);
    setToolTip(QStringLiteral("Drag to move"));
    setCursor(Qt::OpenHandCursor);
}

void ToolbarGrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.45f));
    // Two columns of three dots, the 9.5 × 16 pattern centred.
    const double x0 = (width() - 9.5) / 2;
    const double y0 = (height() - 16) / 2;
    for (double dx : {0.0, 6.5})
        for (double dy : {0.0, 6.5, 13.0})
            p.drawEllipse(QRectF(x0 + dx, y0 + dy, 3, 3));
}

void WindowDrag::press(QWidget* window, const QPointF& globalPointer)
{
    if (window)
        start_ = Start {globalPointer, window->pos()};
}

void WindowDrag::move(QWidget* window, const QPointF& globalPointer) const
{
    if (!window || !start_)
        return;
    const QPointF moved = globalPointer - start_->mouse;
    window->move(start_->origin
                 + QPoint(static_cast<int>(std::lround(moved.x())), static_cast<int>(std::lround(moved.y()))));
}

bool WindowDrag::release()
{
    const bool dragging = start_.has_value();
    start_.reset();
    return dragging;
}

void ToolbarGrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !window())
        return;
    drag_.press(window(), event->globalPosition());
    setCursor(Qt::ClosedHandCursor);
}

void ToolbarGrip::mouseMoveEvent(QMouseEvent* event)
{
    drag_.move(window(), event->globalPosition());
}

void ToolbarGrip::mouseReleaseEvent(QMouseEvent*)
{
    if (!drag_.release())
        return;
    setCursor(Qt::OpenHandCursor);
    if (onDragEnd_)
        onDragEnd_();
}

} // namespace quorbel
