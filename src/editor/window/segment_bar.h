#pragma once
// One block of a timeline lane: a timed item (a zoom, a text, a blur box …)
// drawn from its start to its end, selected by a click, moved along the lane
// by a drag on its body and resized by a drag on either edge. It knows no edit
// document: the lane hands it the numbers to draw and the actions to call.
//
// The widget is the block plus half a handle on each side (the handles are
// centred on its edges), so it stands 6 to the left of the block's start.

#include "editor/window/drag_origin.h"

#include <QColor>
#include <QWidget>

#include <functional>

namespace quorbel {

class SegmentBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 22;
    static constexpr int minWidth = 14;
    static constexpr int handleWidth = 12;
    static constexpr int overhang = handleWidth / 2;
    static constexpr double moveDistance = 3;   // a drag of the body starts here
    static constexpr double resizeDistance = 1; // and one of a handle here

    struct Values {
        double start = 0;
        double end = 0;
        double pps = 1;      // points per second of the timeline
        double duration = 0; // the upper bound of moves and resizes
        QColor color;
        QString label;
        bool selected = false;
        double minLength = 0.3; // what a resize leaves at least, seconds
    };

    explicit SegmentBar(QWidget* parent = nullptr);

    void set(const Values& values, std::function<void()> onSelect, std::function<void(double, double)> onChange);
    const Values& values() const { return values_; }
    const DragOrigin& drag() const { return drag_; }

    // The block's rectangle, in the widget's coordinates.
    QRectF blockRect() const;
    double blockWidth() const;
    // Where the lane puts the widget for the block on row `row`.
    QRect placement(int row) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    enum class Part { none, body, left, right };
    Part partAt(QPointF pos) const;
    void dragChanged(double dx);

    Values values_;
    std::function<void()> onSelect_;
    std::function<void(double, double)> onChange_;
    DragOrigin drag_;
    Part pressed_ = Part::none;
    QPointF pressGlobal_;
    bool dragging_ = false;
};

} // namespace quorbel
