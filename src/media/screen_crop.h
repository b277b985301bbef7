#pragma once
// What one frame of the screen picture shows: the zoom state at an instant
// (model/zoom_state.h, shared with the camera-size rule) and the crop of the
// screen picture that fills the screen card. Pure functions, any thread.

#include "model/geometry.h"
#include "model/zoom_state.h"

#include <optional>

namespace quorbel {

// The rectangle of a sourceSize picture (pixels, origin bottom left, y up)
// that fills `rect`, whose aspect ratio alone is used. A picture more than 2 %
// wider than its frame is cropped to the frame's aspect around the `pan` point
// (fractions, y from the top) while unzoomed and around the zoom's focus when
// fully zoomed. The crop never leaves the picture. No allocation.
RectD screenCrop(SizeD sourceSize, RectD rect, const ZoomState& zoom, std::optional<PointD> pan = std::nullopt);

} // namespace quorbel
