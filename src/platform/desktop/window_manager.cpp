#include "platform/desktop/window_manager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace quorbel::desktop {

namespace {

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Free>;

xcb_atom_t atom(xcb_connection_t* c, const char* name, bool onlyIfExists = false)
{
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, onlyIfExists ? 1 : 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

xcb_screen_t* firstScreen(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data; }

std::vector<uint32_t> cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    std::vector<uint32_t> values;
    if (property == XCB_ATOM_NONE)
        return values;
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr));
    if (!r || r->format != 32 || r->type != type)
        return values;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    values.assign(data, data + xcb_get_property_value_length(r.get()) / 4);
    return values;
}

// The screen number of Qt's display, from DISPLAY's ".n" ending.
int screenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const int colon = display.lastIndexOf(':');
    const int dot = display.lastIndexOf('.');
    if (colon < 0 || dot < colon)
        return 0;
    bool ok = false;
    const int n = display.mid(dot + 1).toInt(&ok);
    return ok ? n : 0;
}

const QScreen* screenWithNativePoint(const QPoint& p)
{
    for (const QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const QRect native(g.topLeft(), g.size() * s->devicePixelRatio());
        if (native.contains(p))
            return s;
    }
    return QGuiApplication::primaryScreen();
}

const QScreen* screenWithLogicalPoint(const QPoint& p)
{
    if (const QScreen* s = QGuiApplication::screenAt(p))
        return s;
    return QGuiApplication::primaryScreen();
}

// `r` scaled by `by` about the top-left corner of `screen`, which stays put.
QRect scaledAboutScreen(const QRect& r, const QScreen& screen, qreal by)
{
    if (by == 1)
        return r;
    const QPoint origin = screen.geometry().topLeft();
    const QPointF topLeft = QPointF(origin) + QPointF(r.topLeft() - origin) * by;
    return QRectF(topLeft, QSizeF(r.size()) * by).toAlignedRect();
}

} // namespace

xcb_connection_t* xConnection()
{
    auto* app = qGuiApp;
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

std::optional<QString> screenRecordingUnavailable()
{
    xcb_connection_t* c = xConnection();
    if (!c || xcb_connection_has_error(c))
        return QStringLiteral("Quorbel isn't running on an X11 display.");
    // XWayland names itself by an extension; it shows no other program's pixels.
    const char xwayland[] = "XWAYLAND";
    Reply<xcb_query_extension_reply_t> ext(
        xcb_query_extension_reply(c, xcb_query_extension(c, sizeof xwayland - 1, xwayland), nullptr));
    if (ext && ext->present)
        return QStringLiteral("This is a Wayland session.");
    xcb_screen_t* screen = firstScreen(c);
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, 1, 1, ~0u), &error));
    std::free(error);
    if (!image)
        return QStringLiteral("The X server doesn't let Quorbel read the screen.");
    return std::nullopt;
}

bool hasCompositingManager()
{
    xcb_connection_t* c = xConnection();
    if (!c)
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber());
    const xcb_atom_t selection = atom(c, name.constData());
    if (selection == XCB_ATOM_NONE)
        return false;
    Reply<xcb_get_selection_owner_reply_t> r(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return r && r->owner != XCB_WINDOW_NONE;
}

bool ownWindowsShowInRecordings()
{
    xcb_connection_t* c = xConnection();
    if (!c)
        return false;
    const xcb_query_extension_reply_t* composite = xcb_get_extension_data(c, &xcb_composite_id);
    return !composite || !composite->present;
}

QRect workArea(const QScreen* screen)
{
    if (!screen)
        return {};
    const QRect whole = screen->geometry();
    xcb_connection_t* c = xConnection();
    if (!c)
        return whole;
    const xcb_window_t root = firstScreen(c)->root;
    const auto areas = cardinals(c, root, atom(c, "_NET_WORKAREA", true), XCB_ATOM_CARDINAL);
    const auto current = cardinals(c, root, atom(c, "_NET_CURRENT_DESKTOP", true), XCB_ATOM_CARDINAL);
    size_t desktop = current.empty() ? 0 : current.front();
    if ((desktop + 1) * 4 > areas.size())
        desktop = 0;
    if (areas.size() < 4)
        return whole;
    const QRect native(static_cast<int>(areas[desktop * 4]), static_cast<int>(areas[desktop * 4 + 1]),
                       static_cast<int>(areas[desktop * 4 + 2]), static_cast<int>(areas[desktop * 4 + 3]));
    const QRect free = fromNativePixels(native).intersected(whole);
    return free.isEmpty() ? whole : free;
}

void keepAboveOnAllDesktops(QWidget* window)
{
    xcb_connection_t* c = xConnection();
    if (!c || !window)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = firstScreen(c)->root;
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t wanted[] = {atom(c, "_NET_WM_STATE_ABOVE"), atom(c, "_NET_WM_STATE_STICKY"),
                                 atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    const xcb_atom_t desktopAtom = atom(c, "_NET_WM_DESKTOP");
    const uint32_t allDesktops = 0xFFFFFFFF;
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr));
    const bool mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    if (!mapped) {
        // Before mapping the window carries its wishes as properties; Qt
        // merges its own states into what is there.
        auto states = cardinals(c, id, state, XCB_ATOM_ATOM);
        for (xcb_atom_t a : wanted)
            if (std::find(states.begin(), states.end(), a) == states.end())
                states.push_back(a);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(states.size()), states.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktopAtom, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    } else {
        // A mapped window asks the window manager by messages to the root.
        auto send = [&](xcb_atom_t type, uint32_t d0, uint32_t d1, uint32_t d2) {
            xcb_client_message_event_t e {};
            e.response_type = XCB_CLIENT_MESSAGE;
            e.format = 32;
            e.window = id;
            e.type = type;
            e.data.data32[0] = d0;
            e.data.data32[1] = d1;
            e.data.data32[2] = d2;
            e.data.data32[3] = 1; // from a normal application
            xcb_send_event(c, 0, root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&e));
        };
        const uint32_t add = 1;
        send(state, add, wanted[0], wanted[1]);
        send(state, add, wanted[2], wanted[3]);
        send(desktopAtom, allDesktops, 0, 0);
    }
    xcb_flush(c);
}

std::optional<QRect> windowFrame(uint32_t window)
{
    xcb_connection_t* c = xConnection();
    if (!c || window == 0)
        return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), &error));
    std::free(error);
    if (!geometry)
        return std::nullopt;
    error = nullptr;
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, firstScreen(c)->root, 0, 0), &error));
    std::free(error);
    if (!origin)
        return std::nullopt;
    return fromNativePixels(QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height));
}

QRect fromNativePixels(const QRect& native)
{
    const QScreen* s = screenWithNativePoint(native.topLeft());
    return s ? scaledAboutScreen(native, *s, 1 / s->devicePixelRatio()) : native;
}

QRect toNativePixels(const QRect& logical)
{
    const QScreen* s = screenWithLogicalPoint(logical.topLeft());
    return s ? scaledAboutScreen(logical, *s, s->devicePixelRatio()) : logical;
}

} // namespace quorbel::desktop
