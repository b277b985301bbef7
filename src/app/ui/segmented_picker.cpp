#include "app/ui/segmented_picker.h"

#include "app/ui/theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace quorbel {

namespace {

constexpr int kHeight = 24;
constexpr int kInset = 2;       // the chosen segment inside the track
constexpr qreal kRadius = 6;
constexpr int kLabelPadding = 10;

} // namespace

SegmentedPicker::SegmentedPicker(QStringList labels, QWidget* parent) : QWidget(parent), labels_(std::move(labels))
{
    setFont(Theme::font(12, QFont::Medium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void SegmentedPicker::setCurrent(int index)
{
    const int next = index >= 0 && index < labels_.size() ? index : -1;
    if (next == current_)
        return;
    current_ = next;
    update();
}

void SegmentedPicker::setAccent(const QColor& fill, const QColor& text)
{
    accent_ = std::pair(fill, text);
    update();
}

QRect SegmentedPicker::segmentRect(int index) const
{
    const int n = std::max<int>(1, static_cast<int>(labels_.size()));
    const int left = width() * index / n;
    const int right = width() * (index + 1) / n;
    return QRect(left, 0, right - left, height());
}

QSize SegmentedPicker::sizeHint() const
{
    const QFontMetrics fm(font());
    int widest = 0;
    for (const QString& label : labels_)
        widest = std::max(widest, fm.horizontalAdvance(label));
    return {static_cast<int>(labels_.size()) * (widest + 2 * kLabelPadding), kHeight};
}

QSize SegmentedPicker::minimumSizeHint() const
{
    return {0, kHeight};
}

void SegmentedPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (accent_) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::raised);
        p.drawRoundedRect(track, kRadius + kInset, kRadius + kInset);
    } else {
        p.setPen(QPen(Theme::stroke, 1));
        p.setBrush(Theme::panel);
        p.drawRoundedRect(track, kRadius, kRadius);
        // Hairlines between segments that are not next to the chosen one.
        for (int i = 1; i < labels_.size(); ++i)
            if (i != current_ && i - 1 != current_) {
                const qreal x = segmentRect(i).left() + 0.5;
                p.drawLine(QPointF(x, 6), QPointF(x, height() - 6));
            }
    }
    if (current_ >= 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent_ ? accent_->first : Theme::raised.lighter(150));
        p.drawRoundedRect(QRectF(segmentRect(current_)).adjusted(kInset, kInset, -kInset, -kInset), kRadius - kInset,
                          kRadius - kInset);
    }
    for (int i = 0; i < labels_.size(); ++i) {
        p.setPen(i == current_ ? (accent_ ? accent_->second : Theme::text) : accent_ ? Theme::text : Theme::dim);
        p.drawText(segmentRect(i), Qt::AlignCenter,
                   p.fontMetrics().elidedText(labels_[i], Qt::ElideRight, segmentRect(i).width() - 4));
    }
}

void SegmentedPicker::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || labels_.isEmpty())
        return;
    const int n = static_cast<int>(labels_.size());
    const int index = std::clamp(static_cast<int>(event->position().x() * n / std::max(1, width())), 0, n - 1);
    setCurrent(index);
    emit activated(index);
}

} // namespace quorbel
