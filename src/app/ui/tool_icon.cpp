#include "app/ui/tool_icon.h"

#include "app/ui/symbols.h"
#include "app/ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace quorbel {

namespace {

// A symbol set at 13 draws in a square a little larger than the type size.
constexpr qreal symbolSide = 16;

} // namespace

ToolIcon::ToolIcon(const QString& symbol, const QString& help, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol)
{
    setFixedSize(36, 32);
    setToolTip(help);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void ToolIcon::setSymbol(const QString& symbol)
{
    if (symbol_ == symbol)
        return;
    symbol_ = symbol;
    update();
}

void ToolIcon::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
}

void ToolIcon::setDimmed(bool dimmed)
{
    if (dimmed_ == dimmed)
        return;
    dimmed_ = dimmed;
    update();
}

void ToolIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 9, 9);
        p.fillPath(plate, Theme::yellow);
    }
    const QColor color = selected_ ? QColor(Qt::black) : QColor::fromRgbF(1, 1, 1, dimmed_ ? 0.45f : 0.9f);
    const QPixmap pm = symbolPixmap(symbol_, symbolSide, color, devicePixelRatioF());
    const QSizeF size = pm.deviceIndependentSize();
    p.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), pm);
}

} // namespace quorbel
