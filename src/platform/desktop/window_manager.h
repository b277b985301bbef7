#pragma once
// What the recorder's floating panels need of the X desktop, on Qt's own X
// connection: whether this is an X11 session whose screen can be read, the
// work area the panels live in (_NET_WORKAREA), whether a compositing manager
// draws translucent windows (_NET_WM_CM_S<n>), keeping a panel above the
// other windows on every desktop, and where another program's window is.
// Everything here runs on the GUI thread. Without Qt's X platform every
// answer is the plain one (no session, no compositor, the screen's own
// geometry, no window).

#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>

struct xcb_connection_t;
class QScreen;
class QWidget;

namespace quorbel::desktop {

// Qt's connection to the X server; null when Qt does not run on X.
xcb_connection_t* xConnection();

// Why the screen cannot be recorded here, or nothing when it can: Qt runs
// on an X server that is not a Wayland compositor's (XWayland hands out no
// other application's pixels), and a pixel of the root window can be read.
std::optional<QString> screenRecordingUnavailable();

// True while a compositing manager owns _NET_WM_CM_S<screen>: windows may
// then be translucent. Without one a window covers what lies below it.
bool hasCompositingManager();

// True on an X server without the Composite extension: the screen recorder
// then cannot paint this program's own windows out of what it records.
bool ownWindowsShowInRecordings();

// The part of `screen` that panels and docks leave free (the current
// desktop's _NET_WORKAREA within the screen), in Qt's global coordinates;
// the screen's whole geometry when the window manager publishes none.
QRect workArea(const QScreen* screen);

// Asks the window manager to keep `window` above normal windows, on every
// desktop, and out of the task bar and pager. Call before each show: a
// window manager forgets a window's state when it is hidden.
void keepAboveOnAllDesktops(QWidget* window);

// The client area of another program's top-level window in Qt's global
// coordinates, or nothing when the window does not exist (any more).
std::optional<QRect> windowFrame(uint32_t window);

// Rectangles between X's root pixels and Qt's global coordinates: Qt keeps
// each screen's top-left corner where it is and divides what lies within the
// screen by its device pixel ratio.
QRect fromNativePixels(const QRect& native);
QRect toNativePixels(const QRect& logical);

} // namespace quorbel::desktop
