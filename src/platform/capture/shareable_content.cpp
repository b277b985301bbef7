#include "platform/capture/shareable_content.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cstring>

namespace quorbel::capture {

namespace {

std::vector<DisplayInfo> monitors(XConnection& x)
{
    std::vector<DisplayInfo> displays;
    xcb_connection_t* c = x.get();
    if (x.hasExtension(&xcb_randr_id)) {
        XReply<xcb_randr_query_version_reply_t> version(
            xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
        if (version && (version->major_version > 1 || version->minor_version >= 5)) {
            XReply<xcb_randr_get_monitors_reply_t> r(
                xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, x.root(), 1), nullptr));
            if (r) {
                for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem;
                     xcb_randr_monitor_info_next(&it)) {
                    const xcb_randr_monitor_info_t* m = it.data;
                    std::string name;
                    // The output's name (what xrandr shows) names the display;
                    // a monitor made without outputs has only its own name.
                    if (xcb_randr_monitor_info_outputs_length(m) > 0) {
                        const xcb_randr_output_t output = xcb_randr_monitor_info_outputs(m)[0];
                        XReply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
                            c, xcb_randr_get_output_info(c, output, XCB_CURRENT_TIME), nullptr));
                        if (info)
                            name.assign(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                                        static_cast<size_t>(xcb_randr_get_output_info_name_length(info.get())));
                    }
                    if (name.empty())
                        name = x.atomName(m->name);
                    DisplayInfo d;
                    d.name = name;
                    d.displayID = displayIDForName(name);
                    d.frame = XRect {m->x, m->y, m->width, m->height};
                    if (m->primary)
                        displays.insert(displays.begin(), d);
                    else
                        displays.push_back(d);
                }
            }
        }
    }
    if (displays.empty()) {
        DisplayInfo d;
        d.name = "screen";
        d.displayID = displayIDForName(d.name);
        d.frame = x.rootRect();
        displays.push_back(d);
    }
    return displays;
}

struct Candidate {
    xcb_window_t window = 0;
    bool managed = false; // listed by the window manager
};

// Bottom to top.
std::vector<Candidate> stackingOrder(XConnection& x)
{
    std::vector<Candidate> order;
    const auto clients = x.cardinals(x.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    if (!clients.empty()) {
        for (uint32_t w : clients)
            order.push_back({w, true});
        return order;
    }
    xcb_connection_t* c = x.get();
    XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, x.root()), nullptr));
    if (!tree)
        return order;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        order.push_back({children[i], false});
    return order;
}

} // namespace

uint32_t displayIDForName(const std::string& name)
{
    uint32_t hash = 2166136261u;
    for (unsigned char ch : name) {
        hash ^= ch;
        hash *= 16777619u;
    }
    return hash == 0 ? 1 : hash;
}

ShareableContent snapshotShareableContent(XConnection& x)
{
    ShareableContent content;
    content.displays = monitors(x);
    xcb_connection_t* c = x.get();
    const xcb_atom_t typeAtom = x.atom("_NET_WM_WINDOW_TYPE", true);
    const xcb_atom_t normal = x.atom("_NET_WM_WINDOW_TYPE_NORMAL", true);
    const xcb_atom_t dialog = x.atom("_NET_WM_WINDOW_TYPE_DIALOG", true);
    const xcb_atom_t desktop = x.atom("_NET_WM_WINDOW_TYPE_DESKTOP", true);

    const auto order = stackingOrder(x);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const xcb_window_t w = it->window;
        XReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE
            || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        XReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
        XReply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, x.root(), 0, 0), nullptr));
        if (!geometry || !origin)
            continue;
        std::vector<uint32_t> types;
        if (typeAtom != XCB_ATOM_NONE)
            types = x.cardinals(w, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
        if (desktop != XCB_ATOM_NONE && std::find(types.begin(), types.end(), desktop) != types.end())
            continue;
        // EWMH: a window without a type is a normal one.
        const bool plain = types.empty() || types.front() == normal || types.front() == dialog;
        WindowInfo info;
        info.windowID = w;
        info.title = x.windowTitle(w);
        info.frame = XRect {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
        info.layer = plain && !attributes->override_redirect ? 0 : 1;
        info.onScreen = true;
        const auto [instance, klass] = x.windowClass(w);
        info.application.name = !klass.empty() ? klass : instance;
        info.application.processID = x.windowPid(w);
        content.windows.push_back(info);
        const bool known = std::any_of(content.applications.begin(), content.applications.end(),
                                       [&](const ApplicationInfo& a) { return a == info.application; });
        if (!known && (info.application.processID != 0 || !info.application.name.empty()))
            content.applications.push_back(info.application);
    }
    return content;
}

ShareableContent fetchShareableContent(double timeout)
{
    return answerWithin<ShareableContent>(
        timeout,
        [] {
            XConnection x; // throws "The X server returned no screens." when it has none
            return snapshotShareableContent(x);
        },
        "The X server didn't answer when Quorbel asked for your screens.");
}

} // namespace quorbel::capture
