#pragma once
// Puts the preview player on screen: the picture it shows now, fitted inside
// the view with its aspect kept (the band it leaves stays the card's colour),
// redrawn whenever the player has a new one. A picture drawn at the size it is
// shown goes on screen pixel for pixel.

#include <QWidget>

namespace quorbel {

namespace av {
class Player;
}

class PlayerView : public QWidget {
    Q_OBJECT
public:
    explicit PlayerView(QWidget* parent = nullptr);

    // Attaches the view to `player` unless it already shows that one, so a
    // redraw of the window never attaches it again.
    void setPlayer(av::Player* player);
    av::Player* player() const { return player_; }
    // How many times a player was attached.
    int attachments() const { return attachments_; }
    // Where the picture lies in the view, for a picture of `size`.
    static QRectF fitted(const QSizeF& picture, const QSizeF& view);
    // The view's size in device pixels.
    QSize pixelSize() const;

signals:
    // The view's size in device pixels changed (it was resized, or moved to a
    // screen of another pixel ratio).
    void pixelSizeChanged(QSize pixels);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void tellPixelSize();

    QSize toldPixelSize_;
    av::Player* player_ = nullptr;
    QMetaObject::Connection frames_;
    int attachments_ = 0;
};

} // namespace quorbel
