#include "app/ui/symbol_button.h"

#include "app/ui/symbols.h"

#include <QPainter>
#include <cmath>

namespace quorbel {

SymbolButton::SymbolButton(const QString& symbol, qreal symbolSize, const QColor& color, QWidget* parent, int padding)
    : QAbstractButton(parent), symbol_(symbol), symbolSize_(symbolSize), color_(color), padding_(padding)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolButton::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(symbolSize_)) + 2 * padding_;
    return {side, side};
}

void SymbolButton::setDisabledOpacity(qreal opacity)
{
    disabledOpacity_ = opacity;
    update();
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!isEnabled())
        p.setOpacity(disabledOpacity_);
    else if (isDown())
        p.setOpacity(0.6);
    const QPixmap pm = symbolPixmap(symbol_, symbolSize_, color_, devicePixelRatioF());
    const QSizeF size = pm.deviceIndependentSize();
    p.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), pm);
}

} // namespace quorbel
