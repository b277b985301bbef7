#pragma once
// The six dots at the toolbar's left end: pressing them and dragging moves
// the toolbar's window with the pointer (the point under the pointer stays
// under it), and letting go reports the end of the drag, also when the
// pointer did not move.

#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorbel {

// Moves a window with the pointer from a press to its release: the point
// under the pointer stays under it.
class WindowDrag {
public:
    void press(QWidget* window, const QPointF& globalPointer);
    // Nothing unless a press began a drag.
    void move(QWidget* window, const QPointF& globalPointer) const;
    // True when a drag ended.
    bool release();
    bool isDragging() const { return start_.has_value(); }

private:
    struct Start {
        QPointF mouse; // the pointer on screen at the press
        QPoint origin; // the window's top-left corner then
    };
    std::optional<Start> start_;
};

class ToolbarGrip : public QWidget {
    Q_OBJECT
public:
    explicit ToolbarGrip(std::function<void()> onDragEnd, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {18, 32}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onDragEnd_;
    WindowDrag drag_;
};

} // namespace quorbel
