#pragma once
// Whether the pointer is over a view: one published flag, false at first,
// following the enter and leave events of the widget it watches.

#include <QObject>

class QWidget;

namespace quorbel {

class HoverState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hovering READ hovering NOTIFY hoveringChanged)
public:
    // Follows `widget` (and is owned by it).
    explicit HoverState(QWidget* widget);

    bool hovering() const { return hovering_; }

signals:
    void hoveringChanged(bool hovering);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void set(bool hovering);
    bool hovering_ = false;
};

} // namespace quorbel
