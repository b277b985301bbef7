#pragma once
// The geometry of one output frame: where the screen card and the camera bubble
// go and how round they are. Output pixels, origin at the frame's bottom-left
// corner, y growing upwards ("top" means large y); the renderer flips once
// where pixels are touched.

#include "model/edit_settings.h"
#include "model/geometry.h"

#include <optional>

namespace quorbel {

struct FrameLayout {
    std::optional<RectD> screenRect; // absent when no screen is shown
    std::optional<RectD> cameraRect; // absent when no camera is shown
    double screenRadius = 0;
    double cameraRadius = 0;
    bool operator==(const FrameLayout&) const = default;

    // The layout of one frame for `layout` (the document's camera layout,
    // `hidden` for a take without camera video, or a section's layout).
    // `outSize` is the output frame, `screenSize` the recorded picture, both in
    // pixels. With a time the bubble has cameraSize(at: time), else the camera
    // settings' size. Never fails: degenerate inputs give absent rectangles, and
    // a rectangle or radius that would not be a finite number is left out (0).
    static FrameLayout base(const EditSettings& settings, CameraLayout layout, SizeD outSize, SizeD screenSize,
                            std::optional<double> time = std::nullopt);
};

} // namespace quorbel
