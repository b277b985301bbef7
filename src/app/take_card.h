#pragma once
// One take on the home screen: a 16:10 thumbnail of its screen movie with the
// length in a corner badge, its name and its date. A click opens the take; the
// context menu opens it, shows it in the file manager or moves it to the
// Trash; while the pointer is over the card it is outlined in the accent
// colour and shows a trash button.

#include "model/recording.h"

#include <QWidget>

namespace quorbel {

class HoverState;
class Router;
class SymbolButton;
class ThumbnailLoader;

class TakeCard : public QWidget {
    Q_OBJECT
public:
    TakeCard(const Recording& recording, Router& router, QWidget* parent = nullptr);

    const Recording& recording() const { return recording_; }
    ThumbnailLoader& loader() const { return *loader_; }
    HoverState& hover() const { return *hover_; }
    QWidget* trashButton() const;

    // The card came into view: its thumbnail loads unless it is already there.
    void appeared();
    // Asks whether to move the take to the Trash, and does so on "Delete".
    void confirmDelete();

    // The thumbnail's height for a card this wide, and the card's whole height.
    static int boxHeightFor(qreal width);
    static int heightFor(int boxHeight);
    void setBoxHeight(int boxHeight);
    QRect thumbnailRect() const;

    // The title and the date line as shown ("Take 3", "5 Mar, 14:07").
    QString title() const;
    QString dateText() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    Recording recording_;
    double created_; // read once: a take's date does not change
    Router& router_;
    ThumbnailLoader* loader_;
    HoverState* hover_;
    SymbolButton* trash_;
    int boxHeight_ = 0;
    bool pressed_ = false;
    ulong pressTime_ = 0;
    QPointF pressPoint_;
};

} // namespace quorbel
