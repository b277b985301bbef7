#include "editor/window/timeline_lane.h"

#include "app/ui/theme.h"
#include "editor/window/timeline_shapes.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSet>

#include <cmath>

namespace quorbel {

TimelineLane::TimelineLane(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_NoSystemBackground); }

void TimelineLane::set(const QColor& color, double pps, double duration, int rows, std::vector<Block> blocks,
                       const std::vector<int>& rowList, std::function<void(double)> onTap)
{
    ++sets_;
    rows_ = std::max(rows, 1);
    onTap_ = std::move(onTap);
    // Blocks keep their widget (and a drag under way) while their item stays.
    QSet<QUuid> present;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        Block& b = blocks[i];
        present.insert(b.id);
        SegmentBar* bar = bars_.value(b.id);
        if (!bar) {
            bar = new SegmentBar(this);
            bars_.insert(b.id, bar);
        }
        SegmentBar::Values v;
        v.start = b.start;
        v.end = b.end;
        v.pps = pps;
        v.duration = duration;
        v.color = color;
        v.label = b.label;
        v.selected = b.selected;
        bar->set(v, std::move(b.onSelect), std::move(b.onChange));
        const int row = i < rowList.size() ? rowList[i] : 0;
        bar->setGeometry(bar->placement(row).translated(margin, 0));
        bar->show();
    }
    for (auto it = bars_.begin(); it != bars_.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->hide();
        it.value()->deleteLater();
        it = bars_.erase(it);
    }
}

QRectF TimelineLane::laneRect() const { return QRectF(margin, 0, width() - 2 * margin, height()); }

void TimelineLane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(smoothRect(laneRect(), 6), QColor::fromRgbF(1, 1, 1, 0.035f));
}

void TimelineLane::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !laneRect().contains(e->position()))
        return e->ignore();
    pressed_ = true;
    pressPoint_ = e->position();
}

void TimelineLane::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    const QPointF moved = e->position() - pressPoint_;
    // A copy: the tap changes the selection, and the timeline hands the lane
    // new actions while this one runs.
    if (const auto tap = onTap_; tap && std::hypot(moved.x(), moved.y()) < SegmentBar::moveDistance)
        tap(e->position().x() - margin);
}

// ---- the ruler

TimelineRuler::TimelineRuler(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_NoSystemBackground); }

void TimelineRuler::set(double pps, double duration, std::function<void(double)> seek)
{
    if (pps != pps_ || duration != duration_)
        update();
    pps_ = pps;
    duration_ = duration;
    seek_ = std::move(seek);
}

double TimelineRuler::step(double duration)
{
    if (duration > 300)
        return 30;
    if (duration > 120)
        return 15;
    if (duration > 40)
        return 5;
    if (duration > 10)
        return 2;
    return 1;
}

std::vector<std::pair<double, QString>> TimelineRuler::labels(double duration)
{
    std::vector<std::pair<double, QString>> out;
    if (!std::isfinite(duration))
        duration = 0;
    const double s = step(duration);
    // Counted in whole steps, so no sum of steps drifts past a label.
    const long long count = static_cast<long long>(std::floor(std::max(0.0, duration) / s + 1e-9));
    for (long long i = 0; i <= count && i < 100000; ++i) {
        const double t = i * s;
        const long long whole = static_cast<long long>(t);
        out.emplace_back(t, QString::asprintf("%lld:%02lld", whole / 60, whole % 60));
    }
    return out;
}

void TimelineRuler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    static const QFont font = Theme::font(9, QFont::Medium, Theme::Design::monospaced);
    p.setFont(font);
    p.setPen(Theme::faint);
    const QFontMetricsF fm(font);
    for (const auto& [t, text] : labels(duration_)) {
        // The last label may reach past the content, but stays inside the panel.
        const double x = std::min(t * pps_, width() - fm.horizontalAdvance(text) - 2);
        p.drawText(QPointF(std::max(0.0, x), fm.ascent()), text);
    }
}

void TimelineRuler::seekTo(double x)
{
    if (const auto seek = seek_; seek && pps_ > 0)
        seek(std::min(duration_, std::max(0.0, x / pps_)));
}

void TimelineRuler::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return e->ignore();
    pressed_ = true;
    seekTo(e->position().x());
}

void TimelineRuler::mouseMoveEvent(QMouseEvent* e)
{
    if (pressed_)
        seekTo(e->position().x());
}

void TimelineRuler::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        pressed_ = false;
}

} // namespace quorbel
