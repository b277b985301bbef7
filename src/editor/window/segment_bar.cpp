#include "editor/window/segment_bar.h"

#include "app/ui/theme.h"
#include "editor/window/timeline_shapes.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quorbel {

namespace {

const QFont& labelFont()
{
    static const QFont f = Theme::font(10, QFont::DemiBold, Theme::Design::monospaced);
    return f;
}

// A colour's share of white light as the eye weighs it (0 black, 1 white).
double luminance(const QColor& c)
{
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// White reads on the lanes' darker colours; on a light one (the blur lane's
// near white, the spotlights' yellow) only a dark label does.
QColor labelColor(const QColor& block) { return luminance(block) > 0.5 ? Theme::bg : QColor(Qt::white); }

} // namespace

SegmentBar::SegmentBar(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
}

void SegmentBar::set(const Values& values, std::function<void()> onSelect, std::function<void(double, double)> onChange)
{
    const bool look = values.start != values_.start || values.end != values_.end || values.pps != values_.pps
                      || values.color != values_.color || values.label != values_.label
                      || values.selected != values_.selected;
    values_ = values;
    onSelect_ = std::move(onSelect);
    onChange_ = std::move(onChange);
    if (look)
        update();
}

double SegmentBar::blockWidth() const
{
    const double w = (values_.end - values_.start) * values_.pps;
    return std::max<double>(minWidth, std::isfinite(w) ? w : minWidth);
}

QRectF SegmentBar::blockRect() const { return QRectF(overhang, 0, blockWidth(), barHeight); }

QRect SegmentBar::placement(int row) const
{
    const double x = values_.start * values_.pps;
    const int left = static_cast<int>(std::lround(std::isfinite(x) ? x : 0)) - overhang;
    return QRect(left, row * 26, static_cast<int>(std::ceil(blockWidth())) + 2 * overhang, barHeight);
}

SegmentBar::Part SegmentBar::partAt(QPointF pos) const
{
    // The handles lie over the block's edges and win there.
    const QRectF block = blockRect();
    if (pos.y() < 0 || pos.y() >= barHeight)
        return Part::none;
    if (pos.x() >= block.left() - overhang && pos.x() < block.left() + overhang)
        return Part::left;
    if (pos.x() >= block.right() - overhang && pos.x() < block.right() + overhang)
        return Part::right;
    if (block.contains(pos))
        return Part::body;
    return Part::none;
}

void SegmentBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF block = blockRect();
    const QPainterPath shape = smoothRect(block, 6);
    QColor fill = values_.color;
    fill.setAlphaF(fill.alphaF() * (values_.selected ? 1.0f : 0.75f));
    p.fillPath(shape, fill);
    if (values_.selected)
        p.strokePath(smoothRect(block.adjusted(1, 1, -1, -1), 5), QPen(Qt::white, 2));
    // The label on one line, cut short with an ellipsis when it does not fit.
    const QRectF text = block.adjusted(10, 0, -10, 0);
    if (text.width() > 0) {
        p.setFont(labelFont());
        p.setPen(labelColor(values_.color));
        const QString shown = QFontMetricsF(labelFont()).elidedText(values_.label, Qt::ElideRight, text.width());
        p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
    // The grips of the two handles, shown on the selected block only.
    if (values_.selected) {
        const QColor grip = QColor::fromRgbF(1, 1, 1, 0.8f);
        for (const double edge : {block.left() + 4, block.right() - 4}) {
            const QRectF g(edge - 1.5, (barHeight - 12) / 2.0, 3, 12);
            p.fillPath(smoothRect(g, 1.5), grip);
        }
    }
}

void SegmentBar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    pressed_ = partAt(e->position());
    if (pressed_ == Part::none) {
        e->ignore();
        return;
    }
    pressGlobal_ = e->globalPosition();
    dragging_ = false;
}

void SegmentBar::mouseMoveEvent(QMouseEvent* e)
{
    if (pressed_ == Part::none) {
        const Part over = partAt(e->position());
        setCursor(over == Part::left || over == Part::right ? Qt::SizeHorCursor : Qt::ArrowCursor);
        return;
    }
    const QPointF moved = e->globalPosition() - pressGlobal_;
    const double needed = pressed_ == Part::body ? moveDistance : resizeDistance;
    if (!dragging_ && std::hypot(moved.x(), moved.y()) < needed)
        return;
    dragging_ = true;
    dragChanged(moved.x());
}

void SegmentBar::dragChanged(double dx)
{
    QPointer<SegmentBar> self(this);
    if (!drag_.origin) {
        drag_.origin = std::pair(values_.start, values_.end);
        // Copies: the lane hands the bar new actions while they run.
        if (const auto select = onSelect_)
            select();
        if (!self)
            return;
    }
    if (!drag_.origin || !(values_.pps > 0))
        return;
    const auto [s0, e0] = *drag_.origin;
    const double delta = dx / values_.pps;
    double s = s0, e = e0;
    switch (pressed_) {
    case Part::body: {
        const double len = e0 - s0;
        s = std::min(std::max(0.0, values_.duration - len), std::max(0.0, s0 + delta));
        e = s + len;
        break;
    }
    case Part::left:
        s = std::min(e0 - values_.minLength, std::max(0.0, s0 + delta));
        break;
    case Part::right:
        e = std::max(s0 + values_.minLength, std::min(e0 + delta, values_.duration));
        break;
    case Part::none:
        return;
    }
    if (const auto change = onChange_)
        change(s, e);
}

void SegmentBar::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || pressed_ == Part::none)
        return;
    const bool click = !dragging_;
    pressed_ = Part::none;
    dragging_ = false;
    drag_.origin.reset();
    if (click)
        if (const auto select = onSelect_)
            select();
}

void SegmentBar::leaveEvent(QEvent*)
{
    if (pressed_ == Part::none)
        unsetCursor();
}

} // namespace quorbel
