#pragma once
// The card in which the edited take plays: a spinner until the take has
// loaded, then the player's picture inset 18 from the card's edge, and over
// the picture, when they apply, the reel overlay and one drawing layer (the
// blur boxes' while one is selected, else the focus-picking click layer while
// a zoom is selected). Every overlay covers exactly the picture's area.

#include <QWidget>

namespace quorbel {

class EditorModel;
class PlayerView;
class Spinner;

// While a zoom is selected: a click on the picture picks the zoom's focus.
class FocusClickLayer : public QWidget {
    Q_OBJECT
public:
    FocusClickLayer(EditorModel& model, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    EditorModel& model_;
    bool pressed_ = false;
    QPointF pressPoint_;
};

class PreviewCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int radius = 14;
    static constexpr int playerInset = 18;

    explicit PreviewCard(EditorModel& model, QWidget* parent = nullptr);

    Spinner* spinner() const { return spinner_; }
    PlayerView* playerView() const { return player_; }
    // The overlays now over the picture (nullptr: none).
    QWidget* reelOverlay() const { return reel_; }
    QWidget* drawingLayer() const { return drawing_; }

    QSize sizeHint() const override { return {640, 400}; }
    QSize minimumSizeHint() const override { return {2 * playerInset + 40, 2 * playerInset + 40}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    void place();

    EditorModel& model_;
    Spinner* spinner_;
    PlayerView* player_;
    QWidget* reel_ = nullptr;
    int reelPlatform_ = -1;
    QWidget* drawing_ = nullptr;
    enum class Drawing { none, blur, focus } drawingKind_ = Drawing::none;
};

} // namespace quorbel
