#pragma once
// What the pointer and the keyboard do anywhere on the X display, seen the
// way an event logger needs it: XInput 2 raw events on the root (they reach
// us whichever window, on whichever monitor, has the pointer or the focus),
// xkbcommon for the keyboard's state and the keys' names, and the pointer's
// position from QueryPointer. Needs XInput 2.0; nothing else.

#include "platform/capture/x_connection.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace quorbel::capture {

// A key press as the shortcut labels need it.
struct KeyValue {
    uint32_t keycode = 0;    // the X key code
    uint32_t keysym = 0;     // the key's symbol at level 0 (no modifiers applied)
    std::string level0Text;  // the character that symbol types, UTF-8; empty for keys that type none
    bool control = false;
    bool alt = false;        // Alt (Mod1); AltGr is not Alt
    bool shift = false;
    bool super = false;      // the Super/Windows key (Mod4)
    bool isRepeat = false;   // the key was already down (auto-repeat, or a press without a release)
};

// The label of a shortcut: the glyphs of the modifiers held, in the order
// ⌃ ⌥ ⇧ ⌘ (Control, Alt, Shift, Super), then the key's name. Nothing for a
// repeat, for a key without Control, Alt or Super that is not a named key,
// and for Space, Backspace and Tab pressed without them.
std::optional<std::string> shortcutLabel(const KeyValue& key);

struct PointerPosition {
    int x = 0; // root pixels
    int y = 0;
};

// The pointer's position now, on `connection`'s display.
std::optional<PointerPosition> queryPointer(XConnection& connection);

class InputMonitor {
public:
    // Called on the monitor's thread; `t` is the host time read as the event
    // was taken off the connection.
    using ClickCallback = std::function<void(double t, PointerPosition at)>;
    using KeyCallback = std::function<void(double t, const KeyValue& key, bool ourWindowHasFocus)>;

    InputMonitor();
    ~InputMonitor();
    InputMonitor(const InputMonitor&) = delete;
    InputMonitor& operator=(const InputMonitor&) = delete;

    // False when the display has no XInput 2 (nothing can be listened to).
    static bool available();

    // Starts listening on a connection and thread of its own: left-button
    // presses, and key presses when `onKey` is given. Throws QuorbelError
    // when the display cannot be reached or has no XInput 2.
    void start(ClickCallback onClick, KeyCallback onKey);
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::jthread thread_;
};

} // namespace quorbel::capture
