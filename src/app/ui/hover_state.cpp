#include "app/ui/hover_state.h"

#include <QEvent>
#include <QWidget>

namespace quorbel {

HoverState::HoverState(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }

bool HoverState::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter: set(true); break;
    case QEvent::Leave:
    case QEvent::Hide: set(false); break;
    default: break;
    }
    return false;
}

void HoverState::set(bool hovering)
{
    if (hovering_ == hovering)
        return;
    hovering_ = hovering;
    emit hoveringChanged(hovering_);
}

} // namespace quorbel
