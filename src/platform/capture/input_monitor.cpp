#include "platform/capture/input_monitor.h"

#include "platform/capture/host_clock.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/xinput.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <set>
#include <vector>

namespace quorbel::capture {

namespace {

const char* keyName(uint32_t keysym)
{
    switch (keysym) {
    case XKB_KEY_Return: return "Return";
    case XKB_KEY_KP_Enter: return "Enter";
    case XKB_KEY_Tab: return "Tab";
    case XKB_KEY_space: return "Space";
    // PC keyboards name the forward-deleting key Delete, so the key left of
    // it is Backspace; the forward one keeps its glyph.
    case XKB_KEY_BackSpace: return "Backspace";
    case XKB_KEY_Delete: return "⌦";
    case XKB_KEY_Escape: return "Esc";
    case XKB_KEY_Left: return "←";
    case XKB_KEY_Right: return "→";
    case XKB_KEY_Down: return "↓";
    case XKB_KEY_Up: return "↑";
    case XKB_KEY_Home: return "Home";
    case XKB_KEY_End: return "End";
    case XKB_KEY_Prior: return "Page Up";
    case XKB_KEY_Next: return "Page Down";
    case XKB_KEY_F1: return "F1";
    case XKB_KEY_F2: return "F2";
    case XKB_KEY_F3: return "F3";
    case XKB_KEY_F4: return "F4";
    case XKB_KEY_F5: return "F5";
    case XKB_KEY_F6: return "F6";
    case XKB_KEY_F7: return "F7";
    case XKB_KEY_F8: return "F8";
    case XKB_KEY_F9: return "F9";
    case XKB_KEY_F10: return "F10";
    case XKB_KEY_F11: return "F11";
    case XKB_KEY_F12: return "F12";
    default: return nullptr;
    }
}

bool isModifier(uint32_t keysym)
{
    return (keysym >= XKB_KEY_Shift_L && keysym <= XKB_KEY_Hyper_R)
        || (keysym >= XKB_KEY_ISO_Lock && keysym <= XKB_KEY_ISO_Last_Group_Lock) || keysym == XKB_KEY_Mode_switch
        || keysym == XKB_KEY_Num_Lock;
}

std::string trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

} // namespace

std::optional<std::string> shortcutLabel(const KeyValue& key)
{
    if (key.isRepeat)
        return std::nullopt;
    const char* named = keyName(key.keysym);
    std::string name;
    if (key.control || key.alt || key.super) {
        if (named) {
            name = named;
        } else {
            // The character the key types with no modifier, upper-cased: Super+Shift+4 names 4.
            char text[8] = {};
            const xkb_keysym_t upper = xkb_keysym_to_upper(key.keysym);
            if (xkb_keysym_to_utf8(upper, text, sizeof text) > 0)
                name = text;
            else
                name = key.level0Text;
        }
    } else {
        if (!named || key.keysym == XKB_KEY_space || key.keysym == XKB_KEY_BackSpace || key.keysym == XKB_KEY_Tab)
            return std::nullopt;
        name = named;
    }
    if (trimmed(name).empty())
        return std::nullopt;
    std::string label;
    if (key.control)
        label += "⌃";
    if (key.alt)
        label += "⌥";
    if (key.shift)
        label += "⇧";
    if (key.super)
        label += "⌘";
    return label + name;
}

std::optional<PointerPosition> queryPointer(XConnection& x)
{
    XReply<xcb_query_pointer_reply_t> r(xcb_query_pointer_reply(x.get(), xcb_query_pointer(x.get(), x.root()), nullptr));
    if (!r)
        return std::nullopt;
    return PointerPosition {r->root_x, r->root_y};
}

struct InputMonitor::Impl {
    std::unique_ptr<XConnection> x;
    uint8_t xiOpcode = 0;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    std::set<uint32_t> down;
    uint32_t pid = static_cast<uint32_t>(getpid());

    ~Impl()
    {
        if (state)
            xkb_state_unref(state);
        if (keymap)
            xkb_keymap_unref(keymap);
        if (context)
            xkb_context_unref(context);
    }

    // True when the window with the keyboard focus is one of this process's.
    bool ownFocus()
    {
        xcb_connection_t* c = x->get();
        XReply<xcb_get_input_focus_reply_t> f(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        if (!f)
            return false;
        xcb_window_t w = f->focus;
        for (int depth = 0; depth < 16 && w != XCB_NONE && w != XCB_INPUT_FOCUS_POINTER_ROOT && w != x->root();
             ++depth) {
            if (x->windowPid(w) == pid)
                return true;
            XReply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
            if (!t)
                return false;
            w = t->parent;
        }
        return false;
    }

    KeyValue keyValue(uint32_t keycode, bool repeat)
    {
        KeyValue k;
        k.keycode = keycode;
        const xkb_keysym_t* syms = nullptr;
        const xkb_layout_index_t layout = xkb_state_key_get_layout(state, keycode);
        if (xkb_keymap_key_get_syms_by_level(keymap, keycode, layout == XKB_LAYOUT_INVALID ? 0 : layout, 0, &syms) > 0)
            k.keysym = syms[0];
        char text[16] = {};
        if (k.keysym && xkb_keysym_to_utf8(k.keysym, text, sizeof text) > 0)
            k.level0Text = text;
        auto active = [&](const char* name) {
            return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
        };
        k.control = active(XKB_MOD_NAME_CTRL);
        k.alt = active(XKB_MOD_NAME_ALT);
        k.shift = active(XKB_MOD_NAME_SHIFT);
        k.super = active(XKB_MOD_NAME_LOGO);
        k.isRepeat = repeat;
        return k;
    }
};

InputMonitor::InputMonitor() = default;

InputMonitor::~InputMonitor()
{
    stop();
}

bool InputMonitor::available()
{
    try {
        XConnection x;
        if (!x.hasExtension(&xcb_input_id))
            return false;
        XReply<xcb_input_xi_query_version_reply_t> v(
            xcb_input_xi_query_version_reply(x.get(), xcb_input_xi_query_version(x.get(), 2, 0), nullptr));
        return v && v->major_version >= 2;
    } catch (const QuorbelError&) {
        return false;
    }
}

void InputMonitor::start(ClickCallback onClick, KeyCallback onKey)
{
    stop();
    auto impl = std::make_unique<Impl>();
    impl->x = std::make_unique<XConnection>();
    xcb_connection_t* c = impl->x->get();
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
    XReply<xcb_input_xi_query_version_reply_t> v(
        ext && ext->present ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 0), nullptr)
                            : nullptr);
    if (!v || v->major_version < 2)
        throw QuorbelError("This X display has no XInput 2.");
    impl->xiOpcode = ext->major_opcode;
    if (onKey) {
        if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                         XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
            throw QuorbelError("This X display has no keyboard extension (XKB).");
        impl->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const int32_t device = xkb_x11_get_core_keyboard_device_id(c);
        impl->keymap = impl->context ? xkb_x11_keymap_new_from_device(impl->context, c, device,
                                                                      XKB_KEYMAP_COMPILE_NO_FLAGS)
                                     : nullptr;
        impl->state = impl->keymap ? xkb_x11_state_new_from_device(impl->keymap, c, device) : nullptr;
        if (!impl->state)
            throw QuorbelError("The keyboard's layout couldn't be read.");
    }
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } mask {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
            static_cast<uint32_t>(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS)
                | (onKey ? static_cast<uint32_t>(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS)
                           | static_cast<uint32_t>(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE)
                         : 0u)};
    xcb_generic_error_t* e =
        xcb_request_check(c, xcb_input_xi_select_events_checked(c, impl->x->root(), 1, &mask.head));
    if (e) {
        std::free(e);
        throw QuorbelError("The X server refused to report input events.");
    }
    impl_ = std::move(impl);
    thread_ = std::jthread([this, onClick = std::move(onClick), onKey = std::move(onKey)](std::stop_token stop) {
        Impl& s = *impl_;
        xcb_connection_t* conn = s.x->get();
        pollfd fd {xcb_get_file_descriptor(conn), POLLIN, 0};
        while (!stop.stop_requested() && s.x->isAlive()) {
            xcb_generic_event_t* ev = xcb_poll_for_event(conn);
            if (!ev) {
                poll(&fd, 1, 100);
                continue;
            }
            const double t = hostTime();
            if ((ev->response_type & 0x7f) == XCB_GE_GENERIC) {
                auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(ev);
                if (ge->extension == s.xiOpcode) {
                    if (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                        auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(ev);
                        if (raw->detail == 1 && onClick)
                            if (auto at = queryPointer(*s.x))
                                onClick(t, *at);
                    } else if (ge->event_type == XCB_INPUT_RAW_KEY_PRESS && s.state) {
                        auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(ev);
                        const bool repeat =
                            (raw->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) || s.down.count(raw->detail);
                        s.down.insert(raw->detail);
                        const KeyValue key = s.keyValue(raw->detail, repeat);
                        if (!repeat)
                            xkb_state_update_key(s.state, raw->detail, XKB_KEY_DOWN);
                        // Modifiers alone are no key press of their own: they
                        // show in the state of the keys pressed with them.
                        if (onKey && !isModifier(key.keysym))
                            onKey(t, key, s.ownFocus());
                    } else if (ge->event_type == XCB_INPUT_RAW_KEY_RELEASE && s.state) {
                        auto* raw = reinterpret_cast<xcb_input_raw_key_release_event_t*>(ev);
                        if (s.down.erase(raw->detail))
                            xkb_state_update_key(s.state, raw->detail, XKB_KEY_UP);
                    }
                }
            }
            std::free(ev);
        }
    });
}

void InputMonitor::stop()
{
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    impl_.reset();
}

} // namespace quorbel::capture
