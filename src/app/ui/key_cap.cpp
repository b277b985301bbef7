#include "app/ui/key_cap.h"

#include "app/ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace quorbel {

namespace {
const QFont& keyFont();
}

KeyCap::KeyCap(const QString& key, QWidget* parent) : QWidget(parent), key_(key)
{
    setFont(keyFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

namespace {

const QFont& keyFont()
{
    static const QFont f = Theme::font(10, QFont::DemiBold, Theme::Design::monospaced);
    return f;
}

} // namespace

QSize KeyCap::sizeFor(const QString& key)
{
    const QFontMetrics fm(keyFont());
    return {fm.horizontalAdvance(key) + 10, fm.height() + 2};
}

void KeyCap::paint(QPainter& p, const QRectF& rect, const QString& key, const QColor& textColor)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(rect, 4, 4);
    p.fillPath(plate, QColor::fromRgbF(1, 1, 1, 0.14f));
    p.setFont(keyFont());
    p.setPen(textColor);
    p.drawText(rect, Qt::AlignCenter, key);
    p.restore();
}

QSize KeyCap::sizeHint() const { return sizeFor(key_); }

void KeyCap::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), key_, palette().color(foregroundRole()));
}

} // namespace quorbel
