#pragma once
// The keys of a keyboard map and the symbols each gives, at every shift level
// of every layout: enough to find the key a global hot key should grab on
// layouts where the symbol needs Shift (AZERTY's "2") or is missing altogether
// (Thai), where the key at its usual place on the keyboard stands in.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct xcb_connection_t;
struct xkb_keymap;

namespace quorbel::desktop {

class KeyboardMap {
public:
    // The map the X server uses for the core keyboard now; empty when it
    // cannot be read.
    static KeyboardMap ofDisplay(xcb_connection_t* c);
    explicit KeyboardMap(xkb_keymap* keymap);
    KeyboardMap() = default;

    // True when `keycode` gives `keysym` at some level.
    bool gives(uint8_t keycode, uint32_t keysym) const;
    // The key to grab for `keysym`: one giving it without modifiers, else one
    // giving it at any level, else the key named `position` ("AE02": the
    // physical key of the number row); 0 when there is none.
    uint8_t keyFor(uint32_t keysym, std::string_view position) const;

private:
    struct Key {
        uint8_t code = 0;
        std::string name;            // its place on the keyboard ("AE02")
        std::vector<uint32_t> plain; // without modifiers, in any layout
        std::vector<uint32_t> all;   // at every level
    };
    std::vector<Key> keys_;
};

} // namespace quorbel::desktop
