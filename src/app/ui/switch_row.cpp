#include "app/ui/switch_row.h"

#include "app/ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace quorbel {

namespace {

constexpr int kHeight = 24; // as tall as the segmented pickers beside it
constexpr QSize kTrack(32, 18);
constexpr int kKnobInset = 2;
constexpr int kTitleGap = 10;
constexpr int kTitleFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
const QColor kOffTrack = QColor::fromRgbF(1, 1, 1, 0.2f);

} // namespace

SwitchRow::SwitchRow(const QString& title, QWidget* parent) : QWidget(parent), title_(title)
{
    setFont(Theme::font(13));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void SwitchRow::setOn(bool on)
{
    if (on_ == on)
        return;
    on_ = on;
    update();
}

QRect SwitchRow::switchRect() const
{
    return QRect(QPoint(width() - kTrack.width(), (height() - kTrack.height()) / 2), kTrack);
}

QSize SwitchRow::sizeHint() const
{
    // A pixel to spare, so a title given its full width stays on one line.
    const int titleWidth = title_.isEmpty() ? 0 : QFontMetrics(font()).horizontalAdvance(title_) + kTitleGap + 1;
    return {titleWidth + kTrack.width(), kHeight};
}

QSize SwitchRow::minimumSizeHint() const { return {kTrack.width(), kHeight}; }

QRect SwitchRow::titleRect(int width, int height) const
{
    return QRect(0, 0, std::max(0, width - kTrack.width() - kTitleGap), height);
}

int SwitchRow::heightForWidth(int width) const
{
    if (title_.isEmpty())
        return kHeight;
    const QRect room = titleRect(width, QWIDGETSIZE_MAX);
    return std::max(kHeight, QFontMetrics(font()).boundingRect(room, kTitleFlags, title_).height());
}

void SwitchRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A setting that cannot be changed now says so by fading.
    if (!isEnabled())
        p.setOpacity(0.4);
    const QRect track = switchRect();
    p.setPen(Theme::text);
    // A title too long for one line goes on to the next, whole.
    p.drawText(titleRect(width(), height()), kTitleFlags, title_);

    p.setPen(Qt::NoPen);
    p.setBrush(on_ ? Theme::yellow : kOffTrack);
    const qreal radius = track.height() / 2.0;
    p.drawRoundedRect(QRectF(track), radius, radius);
    const qreal knob = track.height() - 2 * kKnobInset;
    const qreal knobLeft = on_ ? track.right() + 1 - kKnobInset - knob : track.left() + kKnobInset;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(knobLeft, track.top() + kKnobInset, knob, knob));
}

void SwitchRow::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
}

void SwitchRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that slides off the row before letting go is no click.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click)
        flip();
}

void SwitchRow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        flip();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SwitchRow::flip()
{
    setOn(!on_);
    emit toggled(on_);
}

} // namespace quorbel
