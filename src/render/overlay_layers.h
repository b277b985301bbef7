#pragma once
// The frame's top layers, drawn after the screen card and the camera bubble:
// the text overlays, then the caption, then the shortcut badge. Each is placed,
// animated and faded here from the images of the shared text image cache, at a
// scale of the frame's shorter side over 1080. Geometry is y-up.

#include "model/captions.h"
#include "model/edit_settings.h"
#include "model/pointer_data.h"
#include "model/text_overlay.h"
#include "render/canvas.h"
#include "render/text_image_cache.h"

#include <optional>
#include <vector>

namespace quorbel {

// How many leading characters a typewriter entrance shows at `time` (at least
// one, all of them once 0.4 of the overlay's life, between 0.3 s and 1.2 s, has
// passed); none for the other entrances, which show the whole text.
std::optional<int> typewriterCharacters(const TextOverlay& overlay, double time);

// The first caption, in the document's order, with start ≤ time ≤ end.
const Caption* captionAt(const std::vector<Caption>& captions, double time);

// The word being spoken at `time`: the last word whose start − 0.05 s has been
// reached, but only when the caption's words joined by single spaces are
// exactly its text (an edited caption lights up nothing).
std::optional<int> spokenWord(const Caption& caption, double time);

// Centre height (y-up) of a badge `badgeHeight` tall: 0.1 × m above the
// bottom, raised above a caption that sits below the middle of the frame when
// one shows (`captionHeight`, the height of its image).
double keyBadgeCentreY(double frameHeight, double m, double badgeHeight, const CaptionSettings& captions,
                       std::optional<double> captionHeight);

// Frame `frame` (output pixels, origin at the bottom left) at source time `time`.
void drawTextOverlays(const Canvas& frame, double time, const EditSettings& settings, TextImageCache& cache);
void drawCaption(const Canvas& frame, double time, const EditSettings& settings, TextImageCache& cache);
void drawKeyBadge(const Canvas& frame, double time, const EditSettings& settings, const PointerData* pointer,
                  TextImageCache& cache);

// All three, in that order.
void drawOverlays(const Canvas& frame, double time, const EditSettings& settings, const PointerData* pointer,
                  TextImageCache& cache);

} // namespace quorbel
