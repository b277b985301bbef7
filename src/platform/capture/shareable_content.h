#pragma once
// What can be recorded on this X display: the monitors (RandR 1.5) and the
// visible top-level windows with the application each belongs to. A snapshot
// is a few round trips on a connection of its own.

#include "platform/capture/answer_within.h"
#include "platform/capture/x_connection.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorbel::capture {

struct DisplayInfo {
    uint32_t displayID = 0; // FNV-1a of the output's name: stable across runs, never 0
    std::string name;       // the RandR output (or monitor) name, "screen" without RandR
    XRect frame;            // in root pixels
    double scale = 1;       // pixels per point: X has no point unit, so always 1
    bool operator==(const DisplayInfo&) const = default;
};

struct ApplicationInfo {
    uint32_t processID = 0; // _NET_WM_PID, 0 when the window does not say
    std::string name;       // WM_CLASS class name, else its instance name
    bool operator==(const ApplicationInfo&) const = default;
};

struct WindowInfo {
    uint32_t windowID = 0; // the client window
    std::string title;
    XRect frame;           // the client area in root pixels
    int layer = 0;         // 0: a normal or dialog window that is not override-redirect
    bool onScreen = true;
    ApplicationInfo application;
    bool operator==(const WindowInfo&) const = default;
};

struct ShareableContent {
    std::vector<DisplayInfo> displays;
    std::vector<WindowInfo> windows;          // front to back
    std::vector<ApplicationInfo> applications; // each process once, in window order
};

// 32-bit FNV-1a of a text, 1 in place of 0.
uint32_t displayIDForName(const std::string& name);

// The displays and the visible windows of the display `connection` is on,
// desktop windows left out. Windows come from _NET_CLIENT_LIST_STACKING, or
// from the root's mapped children when no window manager keeps that list.
ShareableContent snapshotShareableContent(XConnection& connection);

// The shareable content, asked for on a worker thread with its own
// connection. Throws "The X server didn't answer when Quorbel asked for your
// screens." after `timeout` seconds, the connection's error when the display
// cannot be reached, and "The X server returned no screens." when the server
// describes no screen. Blocks the caller: call it off the GUI thread.
ShareableContent fetchShareableContent(double timeout);

} // namespace quorbel::capture
