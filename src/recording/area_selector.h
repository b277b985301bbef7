#pragma once
// The area picker: covers the screen under the pointer with a still picture
// of it, dimmed (without a compositing manager no window can dim what lies
// below it, so the picture is taken first), and lets the user drag out a
// rectangle with a crosshair: the selection shows undimmed with a yellow
// outline and its size, the hint "Drag to choose the area to record  ·  Esc
// to cancel" while there is none. The picker holds the pointer and the
// keyboard until it ends: a drag longer than 40 points both ways gives the
// rectangle (whole points, cut to the screen), Esc gives nothing.

#include "recording/gui_task.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorbel {

class AreaSelector {
public:
    // Shows the picker and gives the chosen area in Qt's global coordinates,
    // or nothing when it was cancelled or another picker is showing.
    static GuiTask<std::optional<QRect>> select(QObject* context);
    static bool isShowing();
};

// The picker's window: the picture of its screen and the selection.
class SelectionView : public QWidget {
    Q_OBJECT
public:
    SelectionView(const QRect& screen, QImage picture, std::function<void(std::optional<QRect>)> onFinish);

    static constexpr double kMinimumSide = 40;
    static const QString& hint();

    std::optional<QRectF> selection() const { return selection_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void finish(std::optional<QRect> rect);
    void holdInput(int attempt);

    QRect screen_;
    QImage picture_;
    std::function<void(std::optional<QRect>)> onFinish_;
    std::optional<QPointF> start_;
    std::optional<QRectF> selection_;
};

} // namespace quorbel
