#pragma once
// The drawn pointer: one of four styles as a small bitmap, with the pixel that
// must land on the pointer's position.

#include "model/look_settings.h"

#include <QImage>
#include <QPointF>

#include <optional>

namespace quorbel {

struct CursorImage {
    QImage image;    // premultiplied BGRA, rows top first
    QPointF hotspot; // in the bitmap's pixels, y-up (origin at its bottom-left)
};

// The pointer of `style` drawn `height` pixels tall; `accent` colours the ring
// (its alpha is not used). None for "hidden", for a height that is not finite
// or too large, and when the bitmap cannot be made.
std::optional<CursorImage> makeCursorImage(CursorStyle style, double height, const RGBA& accent);

} // namespace quorbel
