#include "platform/desktop/global_hotkey.h"

#include "platform/desktop/keyboard_map.h"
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

std::unique_ptr<GlobalHotkey> GlobalHotkey::create(uint32_t keysym, std::string_view position, uint16_t modifiers,
                                                   std::function<void()> action, Failure* failure)
{
    auto fail = [failure](Failure why) {
        if (failure)
            *failure = why;
        return nullptr;
    };
    xcb_connection_t* c = xConnection();
    if (!c)
        return fail(Failure::notX11);
    const KeyboardMap map = KeyboardMap::ofDisplay(c);
    const uint8_t keycode = map.keyFor(keysym, position);
    if (keycode == 0)
        return fail(Failure::noKey);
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
        return fail(Failure::taken);
    }
    std::unique_ptr<GlobalHotkey> hotkey(new GlobalHotkey(keycode, std::move(grabbed), modifiers, std::move(action)));
    QCoreApplication::instance()->installNativeEventFilter(hotkey.get());
    if (failure)
        *failure = Failure::none;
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
    if (key->detail != keycode_)
        return false;
    // The grab delivers its presses for the root; a press of the same keys
    // in one of our windows is the window's own.
    xcb_connection_t* c = xConnection();
    const bool ours = c && key->event == rootOf(c);
    if (type == XCB_KEY_RELEASE) {
        // Any release of the key ends a hold, whatever modifiers are still
        // down and wherever the grab reported it.
        held_ = false;
        releasedAt_ = key->time;
        return ours;
    }
    if ((key->state & kRelevant) != modifiers_ || !ours)
        return false;
    // A key held down repeats its press: with detectable auto-repeat as
    // presses without releases, without it as a release and a press at the
    // same server time. Only the first press of a hold acts.
    const bool repeat = held_ || (releasedAt_ && *releasedAt_ == key->time);
    held_ = true;
    // The action runs after this event has been handled.
    if (!repeat && action_)
        QTimer::singleShot(0, QCoreApplication::instance(), action_);
    return true;
}

} // namespace quorbel::desktop
