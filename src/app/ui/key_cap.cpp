#include "app/ui/key_cap.h"

#include "app/ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace quorbel {

KeyCap::KeyCap(const QString& key, QWidget* parent) : QWidget(parent), key_(key)
{
    setFont(Theme::font(10, QFont::DemiBold, Theme::Design::monospaced));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize KeyCap::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(key_) + 10, fm.height() + 2};
}

void KeyCap::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 4, 4);
    p.fillPath(plate, QColor::fromRgbF(1, 1, 1, 0.14f));
    p.setPen(palette().color(foregroundRole()));
    p.drawText(rect(), Qt::AlignCenter, key_);
}

} // namespace quorbel
