#include "editor/window/trim_handle.h"

#include "app/ui/theme.h"
#include "editor/model/editor_model.h"
#include "editor/window/timeline_shapes.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorbel {

TrimHandle::TrimHandle(EditorModel& model, DragOrigin& trimDrag, bool isStart, QWidget* parent)
    : QWidget(parent), model_(model), trimDrag_(trimDrag), isStart_(isStart)
{
    setObjectName(isStart ? QStringLiteral("trimStart") : QStringLiteral("trimEnd"));
    setCursor(Qt::SizeHorCursor);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(handleWidth, handleHeight);
}

void TrimHandle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(smoothRect(QRectF(0, 0, handleWidth, handleHeight), 3), Theme::yellow);
    QPainterPath grip;
    const QRectF g((handleWidth - 2) / 2.0, (handleHeight - 18) / 2.0, 2, 18);
    grip.addRoundedRect(g, 1, 1);
    p.fillPath(grip, QColor::fromRgbF(0, 0, 0, 0.5f));
}

void TrimHandle::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return e->ignore();
    pressed_ = true;
    dragging_ = false;
    pressGlobal_ = e->globalPosition().x();
    pressPoint_ = e->globalPosition();
}

void TrimHandle::mouseMoveEvent(QMouseEvent* e)
{
    if (!pressed_)
        return;
    const QPointF moved = e->globalPosition() - pressPoint_;
    // A press that moves less than a point changes nothing.
    if (!dragging_ && std::hypot(moved.x(), moved.y()) < 1)
        return;
    dragging_ = true;
    dragChanged(e->globalPosition().x() - pressGlobal_);
}

void TrimHandle::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    dragging_ = false;
    trimDrag_.origin.reset();
}

void TrimHandle::dragChanged(double dx)
{
    const EditSettings& now = model_.settings();
    const double duration = model_.duration();
    if (!trimDrag_.origin)
        trimDrag_.origin = std::pair(now.trimStart, now.trimEnd.value_or(duration));
    if (!trimDrag_.origin || !(pps_ > 0))
        return;
    const auto [s0, e0] = *trimDrag_.origin;
    const double delta = dx / pps_;
    EditDocument& document = model_.document();
    double t = 0;
    if (isStart_) {
        // With a kept part shorter than the gap the two bounds cross; a start
        // before the take's beginning is never stored.
        t = std::max(0.0, std::min(e0 - gap, std::max(0.0, s0 + delta)));
        document.set(field<&EditSettings::trimStart>, t);
    } else {
        t = std::max(s0 + gap, std::min(duration, e0 + delta));
        document.set(field<&EditSettings::trimEnd>, t >= duration - endSnap ? std::nullopt : std::optional(t));
    }
    model_.seek(t);
}

} // namespace quorbel
