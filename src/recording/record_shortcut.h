#pragma once
// The key that starts and stops a recording from any application:
// Ctrl+Shift+2 (the key that types "2", with Shift where the layout needs it,
// else the key in the "2" place of the number row). Its own press is a
// command to the recorder, never a shortcut of the take.

#include "platform/capture/input_monitor.h"

#include <cstdint>

namespace quorbel::RecordShortcut {

inline constexpr uint32_t keysym = 0x32; // "2"
inline constexpr const char* position = "AE02"; // the "2" of the number row
inline constexpr const char* text = "Ctrl+Shift+2";

// `grabbed` is the key code the hot key took (0 when unknown): on layouts
// where "2" needs Shift, the key's own symbol is another.
inline bool matches(const capture::KeyValue& key, uint32_t grabbed)
{
    return (key.keysym == keysym || (grabbed != 0 && key.keycode == grabbed)) && key.control && key.shift
        && !key.alt && !key.super;
}

} // namespace quorbel::RecordShortcut
