#pragma once
// The colour of a colour picker as an RGBA. Kept apart from look_settings.h so
// that headless code including the model needs no Qt Gui.

#include "model/look_settings.h"

#include <QColor>

namespace quorbel {

inline RGBA RGBA::fromColor(const QColor& color)
{
    if (!color.isValid())
        return RGBA {1, 1, 1, 1};
    // Extended RGB keeps components outside 0..1 as they are: nothing is clamped.
    const QColor srgb = color.toExtendedRgb();
    if (!srgb.isValid())
        return RGBA {1, 1, 1, 1};
    return RGBA {srgb.redF(), srgb.greenF(), srgb.blueF(), srgb.alphaF()};
}

} // namespace quorbel
