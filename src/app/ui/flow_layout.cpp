#include "app/ui/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace quorbel {

namespace {

constexpr int widthWithoutProposal = 300;

} // namespace

FlowLayout::FlowLayout(int spacing, int lineSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const { return items_.value(index); }

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    return items_.takeAt(index);
}

QSize FlowLayout::measure(std::optional<int> proposedWidth) const
{
    const int available = proposedWidth.value_or(widthWithoutProposal);
    int x = 0, y = 0, h = 0, widest = 0;
    for (QLayoutItem* item : items_) {
        const QSize s = item->sizeHint();
        if (x > 0 && x + s.width() > available) {
            y += h + lineSpacing_;
            x = 0;
            h = 0;
        }
        x += s.width() + spacing_;
        h = std::max(h, s.height());
        widest = std::max(widest, x);
    }
    return {proposedWidth.value_or(widest), y + h};
}

int FlowLayout::heightForWidth(int width) const { return measure(width).height(); }

QSize FlowLayout::sizeHint() const { return measure(std::nullopt); }

QSize FlowLayout::minimumSize() const
{
    // Lines wrap to any width; only the tallest item sets a floor.
    int h = 0;
    for (QLayoutItem* item : items_)
        h = std::max(h, item->sizeHint().height());
    return {0, h};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    int x = 0, y = 0, h = 0;
    for (QLayoutItem* item : items_) {
        const QSize s = item->sizeHint();
        if (x > 0 && x + s.width() > rect.width()) {
            y += h + lineSpacing_;
            x = 0;
            h = 0;
        }
        item->setGeometry(QRect(QPoint(rect.left() + x, rect.top() + y), s));
        x += s.width() + spacing_;
        h = std::max(h, s.height());
    }
}

} // namespace quorbel
