#include "platform/capture/x_connection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quorbel::capture {

XRect XRect::intersected(const XRect& o) const
{
    const int l = std::max(x, o.x), t = std::max(y, o.y);
    const int r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    if (r <= l || b <= t)
        return {l, t, 0, 0};
    return {l, t, r - l, b - t};
}

XConnection::XConnection(const std::string& display)
{
    int screenNumber = 0;
    c_ = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    if (!c_ || xcb_connection_has_error(c_)) {
        if (c_)
            xcb_disconnect(c_);
        c_ = nullptr;
        const char* env = std::getenv("DISPLAY");
        const std::string name = !display.empty() ? display : env && *env ? env : "(none set)";
        throw QuorbelError("Couldn't connect to the X display " + name + ".");
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; it.rem && i < screenNumber; ++i)
        xcb_screen_next(&it);
    screen_ = it.rem ? it.data : nullptr;
    if (!screen_) {
        xcb_disconnect(c_);
        c_ = nullptr;
        throw QuorbelError("The X server returned no screens.");
    }
}

XConnection::~XConnection()
{
    if (c_)
        xcb_disconnect(c_);
}

xcb_atom_t XConnection::atom(const char* name, bool onlyIfExists)
{
    XReply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, onlyIfExists, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string XConnection::atomName(xcb_atom_t atom)
{
    XReply<xcb_get_atom_name_reply_t> r(xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, atom), nullptr));
    if (!r)
        return {};
    return std::string(xcb_get_atom_name_name(r.get()), static_cast<size_t>(xcb_get_atom_name_name_length(r.get())));
}

std::optional<std::vector<uint8_t>> XConnection::property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                                          uint32_t maxLongs)
{
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    XReply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, property, type, 0, maxLongs), nullptr));
    if (!r || r->type == XCB_ATOM_NONE)
        return std::nullopt;
    const auto* data = static_cast<const uint8_t*>(xcb_get_property_value(r.get()));
    const int length = xcb_get_property_value_length(r.get());
    return std::vector<uint8_t>(data, data + std::max(0, length));
}

std::vector<uint32_t> XConnection::cardinals(xcb_window_t window, const char* name, xcb_atom_t type)
{
    std::vector<uint32_t> values;
    if (auto bytes = property(window, atom(name, true), type)) {
        values.resize(bytes->size() / 4);
        std::memcpy(values.data(), bytes->data(), values.size() * 4);
    }
    return values;
}

std::string XConnection::windowTitle(xcb_window_t window)
{
    if (auto bytes = property(window, atom("_NET_WM_NAME", true), atom("UTF8_STRING", true)))
        return std::string(bytes->begin(), bytes->end());
    if (auto bytes = property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING))
        return std::string(bytes->begin(), bytes->end());
    return {};
}

std::pair<std::string, std::string> XConnection::windowClass(xcb_window_t window)
{
    auto bytes = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    if (!bytes)
        return {};
    const std::string all(bytes->begin(), bytes->end());
    const auto nul = all.find('\0');
    if (nul == std::string::npos)
        return {all, {}};
    std::string second = all.substr(nul + 1);
    if (const auto end = second.find('\0'); end != std::string::npos)
        second.resize(end);
    return {all.substr(0, nul), second};
}

uint32_t XConnection::windowPid(xcb_window_t window)
{
    const auto values = cardinals(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    return values.empty() ? 0 : values.front();
}

bool XConnection::hasExtension(xcb_extension_t* extension)
{
    const xcb_query_extension_reply_t* r = xcb_get_extension_data(c_, extension);
    return r && r->present;
}

} // namespace quorbel::capture
