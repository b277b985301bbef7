#pragma once
// Where the recording toolbar opens, per display: the top-left corner the
// user last dragged it to (stored under "toolbar.origin.<display ID>" as
// [x, y] in Qt's global coordinates, y downwards), kept on screen when a drag
// ends.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>
#include <vector>

namespace quorbel::ToolbarPlacement {

// One screen: its whole frame and the part panels and docks leave free.
struct ScreenArea {
    QRectF frame;
    QRectF visible;
};

// The connected screens in Qt's order.
std::vector<ScreenArea> screenAreas();

// The origin saved for `displayID`, when a panel of `size` placed there has
// its centre inside some screen's visible frame (a toolbar saved on a display
// that is gone comes back at its default place). Not clamped: an edge may
// stick out.
std::optional<QPointF> saved(uint32_t displayID, QSizeF size, const std::vector<ScreenArea>& screens = screenAreas());

// The origin `panel` should have so that the visible shape inside it (the
// pill, centred; the whole panel while the pill's size is unknown) lies at
// least 6 points inside the visible frame of the screen holding the panel's
// centre, or of the nearest screen (the earlier one on equal distances).
QPointF clamped(const QRectF& panel, QSizeF pill, const std::vector<ScreenArea>& screens = screenAreas());

// Stores `origin` for `displayID`, replacing what was there.
void save(QPointF origin, uint32_t displayID);

} // namespace quorbel::ToolbarPlacement
