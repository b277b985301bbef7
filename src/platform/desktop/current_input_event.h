#pragma once
// The application's current input event: the user input whose delivery is
// running right now on this thread, so that a change made in reaction to it can
// tell which input caused it. The application object marks each delivery in
// its notify(), as InputMarking<QApplication> below does:
//
//     bool notify(QObject* receiver, QEvent* event) override
//     {
//         const CurrentInputEvent::Delivery delivery(event);
//         return QApplication::notify(receiver, event);
//     }
//
// Only the outermost delivery counts: the events Qt derives from it while it
// is being delivered (the widget's copy of a window's mouse event, a
// propagation to the parent) belong to the same input. Each delivery gets a
// number of its own, because X timestamps are milliseconds and two inputs can
// carry the same one.

#include <QEvent>

#include <cstdint>
#include <optional>

namespace quorbel {

class CurrentInputEvent {
public:
    struct Info {
        QEvent::Type type = QEvent::None;
        std::uint64_t delivery = 0; // unique per delivery, never 0
        // The gesture the input belongs to: while a mouse button is held, the
        // delivery of the press that began it, from that press through the
        // moves to the release; otherwise this delivery itself.
        std::uint64_t gesture = 0;
        // A key press (repeats too, and the shortcut it triggers) or a wheel
        // turn: input that comes in series while the user keeps going.
        bool continuous = false;
    };

    // The input event being delivered on this thread, if any.
    static std::optional<Info> current();
    // The gesture of the mouse button held down now on this thread, if any.
    static std::optional<std::uint64_t> heldGesture();

    // True for the events that are user input (mouse, key, wheel, touch, tablet).
    static bool isInput(const QEvent* event);

    // Marks `event` as the current input for the guard's lifetime when it is
    // input and no other input is being delivered on this thread.
    class Delivery {
    public:
        explicit Delivery(const QEvent* event);
        ~Delivery();
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;

    private:
        bool marked_ = false;
    };
};

// An application class (QApplication, QGuiApplication) whose every delivery
// marks the current input event.
template <class Application>
class InputMarking : public Application {
public:
    using Application::Application;
    bool notify(QObject* receiver, QEvent* event) override
    {
        const CurrentInputEvent::Delivery delivery(event);
        return Application::notify(receiver, event);
    }
};

} // namespace quorbel
