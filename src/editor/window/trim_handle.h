#pragma once
// One of the two yellow handles at the ends of the kept part of the take on
// the filmstrip: dragging it sets the start or the end trim, and the playhead
// follows it. Both handles share the timeline's drag origin.

#include "editor/window/drag_origin.h"

#include <QWidget>

namespace quorbel {

class EditorModel;

class TrimHandle : public QWidget {
    Q_OBJECT
public:
    static constexpr int handleWidth = 10;
    static constexpr int handleHeight = 58;
    // The least the kept part of the take is left by a handle, seconds.
    static constexpr double gap = 0.5;
    // An end this close to the end of the take is no end trim.
    static constexpr double endSnap = 0.02;

    TrimHandle(EditorModel& model, DragOrigin& trimDrag, bool isStart, QWidget* parent);

    bool isStart() const { return isStart_; }
    void setPps(double pps) { pps_ = pps; }

    QSize sizeHint() const override { return {handleWidth, handleHeight}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void dragChanged(double dx);

    EditorModel& model_;
    DragOrigin& trimDrag_;
    bool isStart_;
    double pps_ = 1;
    bool pressed_ = false;
    bool dragging_ = false;
    double pressGlobal_ = 0;
    QPointF pressPoint_;
};

} // namespace quorbel
