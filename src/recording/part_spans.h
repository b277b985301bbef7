#pragma once
// Where the screen parts of a take lie on the timeline of the joined
// "screen.mov", and how a time logged on the host clock (a pointer sample, a
// click, a key press) moves onto that timeline.

#include <limits>
#include <optional>
#include <vector>

namespace quorbel {

struct PartSpan {
    double start = 0;  // host time at which the part started recording
    double offset = 0; // where the part begins on the joined timeline
    double length = std::numeric_limits<double>::infinity();
};

// One span from the screen's start (0 when it has none) without end: a take
// never paused, discarded, or whose parts could not be joined.
std::vector<PartSpan> singleSpan(std::optional<double> screenStart);

// The joined timeline: part i starts at `partStarts[i]` and lasts
// `lengths[i]`, end to end, as many as the shorter list holds. A part the
// join left out (no length) takes no room and gets no span, so what was
// logged during it falls outside every span.
std::vector<PartSpan> joinedSpans(const std::vector<double>& partStarts,
                                  const std::vector<std::optional<double>>& lengths);

// The time `t` on the joined timeline, or nothing when it lies in a pause,
// before the first part or after the last. Events up to 0.05 s before a
// part's start are pinned to its first moment, and up to 0.05 s after its end
// are kept.
std::optional<double> screenTime(double t, const std::vector<PartSpan>& spans);

} // namespace quorbel
