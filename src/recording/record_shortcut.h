#pragma once
// The key that starts and stops a recording from any application:
// Ctrl+Shift+2 (the key that types "2" without modifiers). Its own press is
// a command to the recorder, never a shortcut of the take.

#include "platform/capture/input_monitor.h"

#include <cstdint>

namespace quorbel::RecordShortcut {

inline constexpr uint32_t keysym = 0x32; // "2"
inline constexpr const char* text = "Ctrl+Shift+2";

inline bool matches(const capture::KeyValue& key)
{
    return key.keysym == keysym && key.control && key.shift && !key.alt && !key.super;
}

} // namespace quorbel::RecordShortcut
