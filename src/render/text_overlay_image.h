#pragma once
// The bitmap of one text overlay: its text centred line by line on the box or
// effect of its style. The image has the text's own size; placing, fading and
// animating it is the frame pipeline's work. Rows run top first, as in every
// QImage; pixels are premultiplied BGRA.

#include "model/text_overlay.h"

#include <QImage>

#include <optional>

namespace quorbel {

// The overlay drawn at `scale` output pixels per design unit. With
// `visibleCharacters` only that many leading user-perceived characters are
// drawn, each at the place it has in the finished text, on the finished text's
// box. None when the size is not drawable or the bitmap cannot be made.
std::optional<QImage> makeTextImage(const TextOverlay& overlay, double scale,
                                    std::optional<int> visibleCharacters = std::nullopt);

} // namespace quorbel
