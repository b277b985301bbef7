#pragma once
// The Blur section: adds a blur box and edits the selected one; and the layer
// over the preview picture on which the selected box is drawn and moved.

#include "editor/panels/panel.h"

#include <QPointF>

#include <optional>

namespace quorbel {

class BlurPanel : public Panel {
    Q_OBJECT
public:
    BlurPanel(EditorModel& model, QWidget* parent = nullptr);
};

// Transparent over the picture while a blur box is selected: its outline in
// yellow, a drag from inside it moves the box, any other drag draws a new one.
// The only state is the drag under way; the box lives in the document.
class BlurDrawingLayer : public QWidget {
    Q_OBJECT
public:
    BlurDrawingLayer(EditorModel& model, QWidget* parent = nullptr);

    // The outline shown now, in the layer's points (none: no outline).
    std::optional<QRectF> outline() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void endDrag();

    EditorModel& model_;
    std::optional<QPointF> press_;     // the button is down here
    std::optional<QPointF> dragStart_; // a drag began (2 points from the press)
    std::optional<QPointF> dragNow_;
    std::optional<BlurRegion> moving_; // the box as it was when a move began
};

} // namespace quorbel
