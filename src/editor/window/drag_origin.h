#pragma once
// What a timeline drag works from: the dragged item's start and end (for the
// playhead its time and 0) as they were when the drag began. Set at the first
// change of a drag, cleared when it ends. Every change of the drag is worked
// out from it and the pointer's total movement, so the writes made during the
// drag never add up. Setting it redraws nothing.

#include <optional>
#include <utility>

namespace quorbel {

struct DragOrigin {
    std::optional<std::pair<double, double>> origin;
};

} // namespace quorbel
