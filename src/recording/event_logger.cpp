#include "recording/event_logger.h"

#include "platform/capture/capture_log.h"
#include "platform/capture/host_clock.h"
#include "platform/desktop/keyboard_map.h"
#include "platform/desktop/window_manager.h"
#include "recording/record_shortcut.h"

#include <QPointer>

namespace quorbel {

using capture::hostTime;
using capture::logLine;

EventLogger::EventLogger(QObject* parent) : QObject(parent)
{
    cursorTimer_.setTimerType(Qt::PreciseTimer);
    connect(&cursorTimer_, &QTimer::timeout, this, &EventLogger::sampleCursor);
}

EventLogger::~EventLogger()
{
    stop();
}

void EventLogger::start(const capture::XRect& captureFrame, bool recordKeys)
{
    stop();
    frame_ = captureFrame;
    recordKeys_ = recordKeys;
    cursor_.clear();
    clicks_.clear();
    keys_.clear();
    typing_.clear();
    recordKey_ = desktop::KeyboardMap::ofDisplay(desktop::xConnection())
                     .keyFor(RecordShortcut::keysym, RecordShortcut::position);
    startCursorSampling();
    startClickMonitor();
}

void EventLogger::stop()
{
    cursorTimer_.stop();
    if (monitor_)
        monitor_->stop();
    monitor_.reset();
}

void EventLogger::startCursorSampling()
{
    cursorTimer_.stop();
    try {
        if (!x_)
            x_ = std::make_unique<capture::XConnection>();
    } catch (const QuorbelError& e) {
        logLine("Pointer: " + e.message() + ", not recording it");
        return;
    }
    cursorTimer_.start(16); // 1/60 s, to the millisecond the timer counts in
}

void EventLogger::startClickMonitor()
{
    // Clicks and keys come from one listener on the root: it sees both
    // monitors and every application's windows, ours included.
    QPointer<EventLogger> self(this);
    capture::InputMonitor::ClickCallback onClick = [self](double t, capture::PointerPosition at) {
        QMetaObject::invokeMethod(
            self, [self, t, at] { if (self) self->logClick(t, at); }, Qt::QueuedConnection);
    };
    capture::InputMonitor::KeyCallback onKey = recordKeys_ ? keyListener() : nullptr;
    monitor_ = std::make_unique<capture::InputMonitor>();
    try {
        monitor_->start(std::move(onClick), std::move(onKey));
    } catch (const QuorbelError&) {
        monitor_.reset();
        logLine("Clicks: no XInput 2 on this display, not recording them");
        if (recordKeys_)
            logLine("Keyboard shortcuts: no XInput 2 on this display, not recording them");
    }
}

capture::InputMonitor::KeyCallback EventLogger::keyListener()
{
    // XInput 2 needs no permission: the only condition is that the display
    // has it, checked as the listener starts.
    QPointer<EventLogger> self(this);
    return [self](double t, const capture::KeyValue& key, bool ours) {
        // Keys typed into our own windows are never logged.
        if (ours)
            return;
        QMetaObject::invokeMethod(
            self, [self, t, key] { if (self) self->logKey(t, key); }, Qt::QueuedConnection);
    };
}

void EventLogger::sampleCursor()
{
    const double t = hostTime();
    if (!x_ || frame_.isEmpty())
        return;
    const auto at = capture::queryPointer(*x_);
    if (!at)
        return;
    const double x = (at->x - frame_.x) / static_cast<double>(frame_.width);
    const double y = (at->y - frame_.y) / static_cast<double>(frame_.height);
    // A resting pointer is logged at most about four times a second.
    if (!cursor_.empty() && cursor_.back().x == x && cursor_.back().y == y && t - cursor_.back().t < 0.25)
        return;
    cursor_.push_back({t, x, y});
}

void EventLogger::logClick(double t, capture::PointerPosition at)
{
    // Left and top edges are inside, right and bottom ones outside.
    if (frame_.isEmpty() || at.x < frame_.x || at.y < frame_.y || at.x >= frame_.right() || at.y >= frame_.bottom())
        return;
    clicks_.push_back({t, (at.x - frame_.x) / static_cast<double>(frame_.width),
                       (at.y - frame_.y) / static_cast<double>(frame_.height)});
}

void EventLogger::logKey(double t, const capture::KeyValue& key)
{
    // Pressing the recorder's own key stops the take; it is not part of it.
    if (RecordShortcut::matches(key, recordKey_))
        return;
    if (auto label = shortcutLabel(key)) {
        keys_.push_back({t, *label});
        return;
    }
    if (!key.isRepeat && !key.control && !key.alt && !key.super)
        typing_.push_back(t);
}

} // namespace quorbel
