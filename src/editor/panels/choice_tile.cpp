#include "editor/panels/choice_tile.h"

#include "app/ui/symbols.h"
#include "app/ui/theme.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>

namespace quorbel {

namespace {

constexpr qreal kRadius = 7;

QFont labelFont(ChoiceTile::Look look) { return Theme::font(look == ChoiceTile::Look::row ? 11 : 10, QFont::Medium); }

} // namespace

ChoiceTile::ChoiceTile(const QString& symbol, const QString& label, Look look, bool shrinks, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), look_(look), shrinks_(shrinks)
{
    setText(label);
    setFont(labelFont(look));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChoiceTile::setChosen(bool chosen)
{
    if (chosen_ == chosen)
        return;
    chosen_ = chosen;
    update();
}

QSize ChoiceTile::sizeHint() const
{
    const QFontMetrics fm(font());
    if (look_ == Look::row)
        return {8 + 14 + 6 + fm.horizontalAdvance(text()) + 8, 7 + std::max(14, fm.height()) + 7};
    return {std::max(14, fm.horizontalAdvance(text())) + 8, 8 + 16 + 4 + fm.height() + 8};
}

QSize ChoiceTile::minimumSizeHint() const { return {10, sizeHint().height()}; }

void ChoiceTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.fillPath(shape, chosen_ ? Theme::yellow : Theme::raised);
    if (isDown())
        p.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.15f));
    const QColor ink = chosen_ ? QColor(Qt::black) : Theme::text;
    const qreal dpr = devicePixelRatioF();
    QFont f = font();
    p.setPen(ink);
    if (look_ == Look::row) {
        const QPixmap symbol = symbolPixmap(symbol_, 14, ink, dpr);
        const int y = (height() - 14) / 2;
        p.drawPixmap(8, y, symbol);
        const int left = 8 + 14 + 6;
        const int room = width() - left - 8;
        if (shrinks_ && QFontMetrics(f).horizontalAdvance(text()) > room) {
            f.setPixelSize(std::max(1, int(f.pixelSize() * 0.8)));
            p.setFont(f);
        }
        p.drawText(QRect(left, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(f).elidedText(text(), Qt::ElideRight, room));
    } else {
        const QPixmap symbol = symbolPixmap(symbol_, 16, ink, dpr);
        p.drawPixmap((width() - 16) / 2, 8, symbol);
        const QRect label(2, 8 + 16 + 4, width() - 4, QFontMetrics(f).height());
        p.drawText(label, Qt::AlignHCenter | Qt::AlignVCenter,
                   QFontMetrics(f).elidedText(text(), Qt::ElideRight, label.width()));
    }
}

QWidget* tileGrid(int columns, const std::vector<QWidget*>& tiles, int spacing)
{
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (int i = 0; i < int(tiles.size()); ++i)
        layout->addWidget(tiles[std::size_t(i)], i / columns, i % columns);
    for (int c = 0; c < columns; ++c)
        layout->setColumnStretch(c, 1);
    return grid;
}

} // namespace quorbel
