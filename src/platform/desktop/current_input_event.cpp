#include "platform/desktop/current_input_event.h"

#include <QMouseEvent>

#include <atomic>

namespace quorbel {

namespace {

thread_local std::optional<CurrentInputEvent::Info> tCurrent;
std::atomic<std::uint64_t> gDeliveries {0};

bool continuous(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        return static_cast<const QMouseEvent*>(event)->buttons().testFlag(Qt::LeftButton);
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: // the key press as the shortcut system sees it
    case QEvent::Shortcut:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<CurrentInputEvent::Info> CurrentInputEvent::current()
{
    return tCurrent;
}

bool CurrentInputEvent::isInput(const QEvent* event)
{
    if (!event)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
}

CurrentInputEvent::Delivery::Delivery(const QEvent* event)
{
    if (tCurrent || !isInput(event))
        return;
    tCurrent = Info {event->type(), ++gDeliveries, continuous(event)};
    marked_ = true;
}

CurrentInputEvent::Delivery::~Delivery()
{
    if (marked_)
        tCurrent.reset();
}

} // namespace quorbel
