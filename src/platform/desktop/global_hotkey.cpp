#include "platform/desktop/global_hotkey.h"

#include "platform/desktop/window_manager.h"

#include <QCoreApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace quorbel::desktop {

namespace {

constexpr uint32_t kNumLockKeysym = 0xff7f;
constexpr uint16_t kRelevant = GlobalHotkey::shift | GlobalHotkey::control | GlobalHotkey::alt | GlobalHotkey::super;

struct Free {
    void operator()(void* p) const { std::free(p); }
};

xcb_window_t rootOf(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// Every key code with its symbols, as the server's core keyboard map has them.
struct KeyboardMap {
    uint8_t first = 0;
    int perKey = 0;
    std::vector<uint32_t> symbols;

    explicit KeyboardMap(xcb_connection_t* c)
    {
        const xcb_setup_t* setup = xcb_get_setup(c);
        first = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, Free> r(xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, first, static_cast<uint8_t>(count)), nullptr));
        if (!r)
            return;
        perKey = r->keysyms_per_keycode;
        const xcb_keysym_t* s = xcb_get_keyboard_mapping_keysyms(r.get());
        symbols.assign(s, s + xcb_get_keyboard_mapping_keysyms_length(r.get()));
    }
    // The first key code whose symbol without modifiers is `keysym`, or 0.
    uint8_t keycodeFor(uint32_t keysym) const
    {
        for (size_t i = 0; perKey > 0 && i * perKey < symbols.size(); ++i)
            if (symbols[i * perKey] == keysym)
                return static_cast<uint8_t>(first + i);
        return 0;
    }
    bool gives(uint8_t keycode, uint32_t keysym) const
    {
        if (keycode < first || perKey <= 0)
            return false;
        const size_t base = static_cast<size_t>(keycode - first) * perKey;
        for (int j = 0; j < perKey && base + j < symbols.size(); ++j)
            if (symbols[base + j] == keysym)
                return true;
        return false;
    }
};

// The modifier mask Num Lock is bound to, or 0.
uint16_t numLockMask(xcb_connection_t* c, const KeyboardMap& map)
{
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, Free> r(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!r)
        return 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(r.get());
    const int perModifier = r->keycodes_per_modifier;
    for (int m = 0; m < 8; ++m)
        for (int k = 0; k < perModifier; ++k)
            if (map.gives(codes[m * perModifier + k], kNumLockKeysym))
                return static_cast<uint16_t>(1u << m);
    return 0;
}

} // namespace

std::unique_ptr<GlobalHotkey> GlobalHotkey::create(uint32_t keysym, uint16_t modifiers, std::function<void()> action)
{
    xcb_connection_t* c = xConnection();
    if (!c)
        return nullptr;
    const KeyboardMap map(c);
    const uint8_t keycode = map.keycodeFor(keysym);
    if (keycode == 0)
        return nullptr;
    const uint16_t numLock = numLockMask(c, map);
    std::vector<uint16_t> variants {modifiers, static_cast<uint16_t>(modifiers | XCB_MOD_MASK_LOCK)};
    if (numLock != 0) {
        variants.push_back(modifiers | numLock);
        variants.push_back(modifiers | numLock | XCB_MOD_MASK_LOCK);
    }
    const xcb_window_t root = rootOf(c);
    std::vector<xcb_void_cookie_t> cookies;
    for (uint16_t mods : variants)
        cookies.push_back(
            xcb_grab_key_checked(c, 1, root, mods, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::vector<uint16_t> grabbed;
    bool taken = false;
    for (size_t i = 0; i < cookies.size(); ++i) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookies[i])) {
            taken = true; // BadAccess: another client holds the combination
            std::free(error);
        } else {
            grabbed.push_back(variants[i]);
        }
    }
    if (taken) {
        for (uint16_t mods : grabbed)
            xcb_ungrab_key(c, keycode, root, mods);
        xcb_flush(c);
        return nullptr;
    }
    std::unique_ptr<GlobalHotkey> hotkey(new GlobalHotkey(keycode, std::move(grabbed), modifiers, std::move(action)));
    QCoreApplication::instance()->installNativeEventFilter(hotkey.get());
    return hotkey;
}

GlobalHotkey::GlobalHotkey(uint8_t keycode, std::vector<uint16_t> grabbed, uint16_t modifiers,
                           std::function<void()> action)
    : keycode_(keycode), grabbed_(std::move(grabbed)), modifiers_(modifiers), action_(std::move(action))
{
}

GlobalHotkey::~GlobalHotkey()
{
    if (auto* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    if (xcb_connection_t* c = xConnection()) {
        const xcb_window_t root = rootOf(c);
        for (uint16_t mods : grabbed_)
            xcb_ungrab_key(c, keycode_, root, mods);
        xcb_flush(c);
    }
}

bool GlobalHotkey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (key->detail != keycode_ || (key->state & kRelevant) != modifiers_)
        return false;
    // The grab delivers its presses for the root; a press of the same keys
    // in one of our windows is the window's own.
    xcb_connection_t* c = xConnection();
    if (!c || key->event != rootOf(c))
        return false;
    // The action runs after this event has been handled.
    if (type == XCB_KEY_PRESS && action_)
        QTimer::singleShot(0, QCoreApplication::instance(), action_);
    return true;
}

} // namespace quorbel::desktop
