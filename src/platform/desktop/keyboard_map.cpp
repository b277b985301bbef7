#include "platform/desktop/keyboard_map.h"

#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <memory>

namespace quorbel::desktop {

namespace {

bool holds(const std::vector<uint32_t>& symbols, uint32_t keysym)
{
    return std::find(symbols.begin(), symbols.end(), keysym) != symbols.end();
}

} // namespace

KeyboardMap KeyboardMap::ofDisplay(xcb_connection_t* c)
{
    if (!c || !xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                           XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return {};
    const int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    if (device < 0)
        return {};
    const std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                             xkb_context_unref);
    if (!context)
        return {};
    const std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_x11_keymap_new_from_device(context.get(), c, device, XKB_KEYMAP_COMPILE_NO_FLAGS), xkb_keymap_unref);
    return keymap ? KeyboardMap(keymap.get()) : KeyboardMap();
}

KeyboardMap::KeyboardMap(xkb_keymap* keymap)
{
    // X key codes are 8 bits; xkbcommon's are the same numbers.
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255);
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= last; ++code) {
        Key key;
        key.code = static_cast<uint8_t>(code);
        if (const char* name = xkb_keymap_key_get_name(keymap, code))
            key.name = name;
        for (xkb_layout_index_t layout = 0; layout < xkb_keymap_num_layouts_for_key(keymap, code); ++layout)
            for (xkb_level_index_t level = 0; level < xkb_keymap_num_levels_for_key(keymap, code, layout); ++level) {
                const xkb_keysym_t* symbols = nullptr;
                const int n = xkb_keymap_key_get_syms_by_level(keymap, code, layout, level, &symbols);
                for (int i = 0; i < n; ++i) {
                    key.all.push_back(symbols[i]);
                    if (level == 0)
                        key.plain.push_back(symbols[i]);
                }
            }
        if (!key.all.empty() || !key.name.empty())
            keys_.push_back(std::move(key));
    }
}

bool KeyboardMap::gives(uint8_t keycode, uint32_t keysym) const
{
    for (const Key& key : keys_)
        if (key.code == keycode)
            return holds(key.all, keysym);
    return false;
}

uint8_t KeyboardMap::keyFor(uint32_t keysym, std::string_view position) const
{
    for (const Key& key : keys_)
        if (holds(key.plain, keysym))
            return key.code;
    for (const Key& key : keys_)
        if (holds(key.all, keysym))
            return key.code;
    for (const Key& key : keys_)
        if (key.name == position)
            return key.code;
    return 0;
}

} // namespace quorbel::desktop
