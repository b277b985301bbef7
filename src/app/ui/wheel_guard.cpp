#include "app/ui/wheel_guard.h"

#include <QEvent>
#include <QWidget>

namespace quorbel {

namespace {

class WheelGuard : public QObject {
public:
    explicit WheelGuard(QWidget* control) : QObject(control), control_(control) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != control_ || event->type() != QEvent::Wheel)
            return false;
        // Left unaccepted, the application hands the turn on to the parents.
        event->ignore();
        return true;
    }

private:
    QWidget* control_;
};

} // namespace

void passWheelToColumn(QWidget* control)
{
    if (control->focusPolicy() == Qt::WheelFocus)
        control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new WheelGuard(control));
}

} // namespace quorbel
