#pragma once
// One connection to the X server, owned: the display named by DISPLAY (or the
// one given), its first screen's root, and small helpers for the requests the
// capture layer makes (atoms, window properties). A connection belongs to one
// thread at a time; each capture thread opens its own.

#include "model/quorbel_error.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorbel::capture {

// A rectangle in X root coordinates: pixels, origin at the top-left corner of
// the root window, y downwards.
struct XRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    XRect intersected(const XRect& o) const;
    bool operator==(const XRect&) const = default;
};

class XConnection {
public:
    // Connects to `display` (empty: $DISPLAY). Throws QuorbelError naming the
    // display when the server cannot be reached.
    explicit XConnection(const std::string& display = {});
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    xcb_connection_t* get() const { return c_; }
    xcb_screen_t* screen() const { return screen_; }
    xcb_window_t root() const { return screen_->root; }
    XRect rootRect() const { return {0, 0, screen_->width_in_pixels, screen_->height_in_pixels}; }
    // False once the server has closed the connection.
    bool isAlive() const { return xcb_connection_has_error(c_) == 0; }

    xcb_atom_t atom(const char* name, bool onlyIfExists = false);
    std::string atomName(xcb_atom_t atom);

    // A property's raw bytes (format 8/32 items as stored), or nothing.
    std::optional<std::vector<uint8_t>> property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                                 uint32_t maxLongs = 4096);
    std::vector<uint32_t> cardinals(xcb_window_t window, const char* property, xcb_atom_t type);
    // _NET_WM_NAME (UTF-8), else WM_NAME; empty when neither is set.
    std::string windowTitle(xcb_window_t window);
    // WM_CLASS: the instance and class names (either may be empty).
    std::pair<std::string, std::string> windowClass(xcb_window_t window);
    // _NET_WM_PID, or 0.
    uint32_t windowPid(xcb_window_t window);

    // True when the server has the extension.
    bool hasExtension(xcb_extension_t* extension);

private:
    xcb_connection_t* c_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
};

// Frees a reply allocated by xcb.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XReply = std::unique_ptr<T, FreeDeleter>;

} // namespace quorbel::capture
