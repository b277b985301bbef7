#pragma once
// The key test: nine key presses through the recorder's shortcut labels,
// then whether the global Ctrl+Shift+2 hot key can be taken.

#include "platform/capture/input_monitor.h"

#include <string>
#include <vector>

namespace quorbel::Bench {

struct KeyTestPress {
    std::string name; // as printed: "cmd+shift+s"
    capture::KeyValue key;
};

// The nine presses as X key values, in their order.
std::vector<KeyTestPress> keyTestPresses();

// Prints "key <name> -> <label>" for each press ("(not saved)" without a
// label), then "key Ctrl+Shift+2 hot key registered: true" or "false".
void keyTest();

} // namespace quorbel::Bench
