#pragma once
// What lies behind and around the cards: the full-frame background, soft
// shadows under cards, and rectangles with continuous ("squircle") corners.
// These are the drawing steps only; the renderer caches their results.
// Geometry is y-up, in output pixels.

#include "model/look_settings.h"
#include "render/canvas.h"

#include <QPainterPath>
#include <QSize>

#include <functional>
#include <optional>

namespace quorbel {

// The flat colour shown when a picture background cannot be loaded.
inline constexpr RGBA kMissingPictureColour {0.12, 0.12, 0.14, 1};

// The background over (0, 0, size): a gradient preset from the top-left to the
// bottom-right corner, a solid colour, or a picture that covers the frame
// (blurred when asked). A picture that does not load gives the flat missing-
// picture colour, unblurred. A null image (the empty image) only for a picture
// with no pixels. The image has exactly `size`.
QImage makeBackground(const BackgroundSettings& background, QSize size);

// A closed path with continuous corners: each corner curve reaches 1.52866483 × r
// along both edges, with r limited so that a radius of half the shorter side
// gives a fully rounded end. Symmetric, so it reads the same y-up or y-down.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);

// The bitmap of a filled rectangle of width × height with continuous corners,
// in a bitmap of ⌈width⌉ × ⌈height⌉ with the shape at its bottom-left. Null
// when a size is below 1 pixel, too large or not finite.
QImage makeSmoothRectBitmap(double width, double height, double radius, const RGBA& colour);

// A soft black shadow: `drawShape` paints the shape (its alpha is what counts)
// on a canvas over `area` (y-up whole pixels); the alpha is then blurred with
// `sigma` and returned as black, placed at `area`. Null image when the area is not drawable.
PlacedImage makeBlurredShape(const QRect& area, double sigma, const std::function<void(const Canvas&)>& drawShape);

// The shadow constants shared by every card: offset down by 0.012·m, blur
// 0.022·m, black at alpha 0.6 × strength.
inline double shadowSigma(double m) { return 0.022 * m; }
inline double shadowDrop(double m) { return 0.012 * m; }

// The whole pixels a blurred shape of `shape` can reach (its rectangle grown
// by `reach` on every side, expanded outward); empty for non-finite input.
QRect shadowArea(const QRectF& shape, double reach);

} // namespace quorbel
