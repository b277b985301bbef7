#include "platform/desktop/current_input_event.h"

#include <QMouseEvent>

#include <atomic>

namespace quorbel {

namespace {

thread_local std::optional<CurrentInputEvent::Info> tCurrent;
thread_local std::uint64_t tHeld = 0; // the gesture of the mouse button held down
std::atomic<std::uint64_t> gDeliveries {0};

bool continuous(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: // the key press as the shortcut system sees it
    case QEvent::Shortcut:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

// The gesture of `event`, delivery number `delivery`: a held mouse button
// makes one gesture of its press, its moves and its release.
std::uint64_t gestureOf(const QEvent* event, std::uint64_t delivery)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        // A move with no button held ends a gesture whose release went elsewhere.
        if (static_cast<const QMouseEvent*>(event)->buttons() == Qt::NoButton) {
            tHeld = 0;
            return delivery;
        }
        if (!tHeld)
            tHeld = delivery;
        return tHeld;
    case QEvent::MouseButtonRelease: {
        const std::uint64_t gesture = tHeld ? tHeld : delivery;
        if (static_cast<const QMouseEvent*>(event)->buttons() == Qt::NoButton)
            tHeld = 0;
        return gesture;
    }
    default:
        return delivery;
    }
}

} // namespace

std::optional<CurrentInputEvent::Info> CurrentInputEvent::current()
{
    return tCurrent;
}

std::optional<std::uint64_t> CurrentInputEvent::heldGesture()
{
    return tHeld ? std::optional(tHeld) : std::nullopt;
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
    const std::uint64_t delivery = ++gDeliveries;
    tCurrent = Info {event->type(), delivery, gestureOf(event, delivery), continuous(event)};
    marked_ = true;
}

CurrentInputEvent::Delivery::~Delivery()
{
    if (marked_)
        tCurrent.reset();
}

} // namespace quorbel
