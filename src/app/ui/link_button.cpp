#include "app/ui/link_button.h"

#include "app/ui/theme.h"

#include <QPainter>

namespace quorbel {

LinkButton::LinkButton(const QString& title, const QColor& color, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), color_(color)
{
    setText(title);
    QFont f = Theme::font(12);
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void LinkButton::setColor(const QColor& color)
{
    color_ = color;
    update();
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()), fm.height()};
}

void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(color_);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace quorbel
