#include "app/take_grid.h"

#include "app/take_card.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace quorbel {

TakeGrid::Columns TakeGrid::columnsFor(double width)
{
    Columns c;
    // n columns fit when n·230 + (n − 1)·22 ≤ width.
    c.count = std::max(1, static_cast<int>(std::floor((width + columnSpacing) / (minColumn + columnSpacing))));
    c.width = std::min<double>(maxColumn, (width - (c.count - 1) * columnSpacing) / c.count);
    c.width = std::max(0.0, c.width);
    return c;
}

TakeGrid::TakeGrid(Router& router, QWidget* parent) : QScrollArea(parent), router_(router), content_(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    setWidget(content_);
    // A slim bar: it sits inside the 28-point side margin, so the columns are
    // worked out on the band's whole width whether or not it shows.
    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 46); border-radius: 4px; min-height: 36px; }"
        "QScrollBar::handle:vertical:hover { background: rgba(255, 255, 255, 77); }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TakeGrid::layoutCards);
}

TakeCard* TakeGrid::cardFor(const Recording& recording) const
{
    const auto it = cards_.find(recording.id());
    return it == cards_.end() ? nullptr : it->second;
}

TakeGrid::Columns TakeGrid::columns() const { return columnsFor(width() - 2.0 * margin); }

void TakeGrid::setRecordings(const std::vector<Recording>& recordings)
{
    takes_ = recordings;
    std::unordered_set<std::string> listed;
    for (const Recording& r : takes_)
        listed.insert(r.id());
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (listed.count(it->first)) {
            ++it;
            continue;
        }
        // Later: the card may be the one whose menu or button asked for this.
        it->second->hide();
        it->second->deleteLater();
        inView_.erase(it->first);
        it = cards_.erase(it);
    }
    layoutCards();
}

void TakeGrid::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    layoutCards();
}

void TakeGrid::layoutCards()
{
    const Columns cols = columns();
    const int boxHeight = TakeCard::boxHeightFor(cols.width);
    const int cardHeight = TakeCard::heightFor(boxHeight);
    const int count = static_cast<int>(takes_.size());
    const int rows = (count + cols.count - 1) / cols.count;
    const int contentHeight = rows > 0 ? rows * cardHeight + (rows - 1) * rowSpacing + margin : 0;
    content_->resize(viewport()->width(), std::max(contentHeight, viewport()->height()));

    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    std::unordered_set<std::string> nowInView;
    for (int i = 0; i < count; ++i) {
        const int row = i / cols.count, column = i % cols.count;
        const int y = row * (cardHeight + rowSpacing);
        const Recording& take = takes_[static_cast<size_t>(i)];
        const bool visible = y < bottom && y + cardHeight > top;
        TakeCard* card = cardFor(take);
        if (!card) {
            if (!visible)
                continue;
            card = new TakeCard(take, router_, content_);
            cards_.emplace(take.id(), card);
        }
        const double x = margin + column * (cols.width + columnSpacing);
        const int left = static_cast<int>(std::lround(x));
        const int right = static_cast<int>(std::lround(x + cols.width));
        card->setBoxHeight(boxHeight);
        card->setGeometry(left, y, right - left, cardHeight);
        card->show();
        if (visible) {
            nowInView.insert(take.id());
            if (!inView_.count(take.id()))
                card->appeared();
        }
    }
    inView_ = std::move(nowInView);
}

} // namespace quorbel
