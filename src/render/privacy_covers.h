#pragma once
// Hiding parts of the recorded screen in a frame: the blur boxes the user drew
// and the privacy covers in force (sensitive text, faces), each blurred,
// pixelated or painted over.
//
// Every effect reads only the incoming picture inside its own region, with the
// region's edges extended outward, so nothing of what is hidden bleeds into the
// surroundings and nothing around it bleeds in; overlapping regions do not
// compound, the later one wins. A region whose effect cannot be made is painted
// solid instead, so its pixels never show.

#include "model/edit_settings.h"
#include "model/privacy.h"
#include "model/text_overlay.h"
#include "render/image_rect.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

namespace cv {
class Mat;
}

namespace quorbel {

// A cover's rectangle (fractions of the screen picture, y from the top) at
// source time `t`: interpolated between its samples; before the first or after
// the last it follows the motion of the two end samples when they lie at most
// 0.75 s apart, and otherwise stays put. None for a cover with no samples or a
// rectangle that is not a number.
std::optional<CoverSample> coverRectAt(const PrivacyCover& cover, double t);

// `screen` (premultiplied 32-bit BGRA, rows top first) with the blur boxes in
// force at `time` and then the covers in force hidden. When nothing is in force
// the input itself is returned, untouched and uncopied. A null image when a
// copy of the frame cannot be made: the caller then draws no screen picture.
QImage hideRegions(const QImage& screen, double time, const std::vector<BlurRegion>& blurs,
                   const PrivacySettings& privacy);
QImage hideRegions(const QImage& screen, double time, const EditSettings& settings);

// The regions of a picture of `picture` size that the blur boxes and covers in
// force at `time` change.
std::vector<ImageRect> hiddenRegions(QSize picture, double time, const EditSettings& settings);

// The same effects as hideRegions on a window of the picture: `window` holds
// the picture's pixels over `area`. Where every region that reaches into the
// window lies inside it whole, the window is then what hideRegions would give
// over `area`; a region the window holds only in part is hidden over the part
// it holds, from those pixels alone. False only for a window that is not
// `area`'s size in 32-bit pixels.
bool hideRegionsInWindow(cv::Mat& window, const ImageRect& area, QSize picture, double time,
                         const EditSettings& settings);

} // namespace quorbel
