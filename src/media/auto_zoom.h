#pragma once
// The automatic zooms of a take, planned from what the user did while
// recording: clicks, bursts of typing, and where the pointer stayed. Pure: no
// media, no input or output, any thread. Positions are fractions of the
// recorded area (y from the top), times seconds on the take's timeline.

#include "model/recording_meta.h"
#include "model/timeline_records.h"

#include <vector>

namespace quorbel::AutoZoom {

// Zooms that follow the pointer, each with a new id and no focus path, in time
// order and never overlapping. Empty input gives an empty plan.
std::vector<ZoomSegment> plan(const std::vector<ClickEvent>& clicks, const std::vector<CursorSample>& cursor,
                              const std::vector<double>& typing, double duration);

} // namespace quorbel::AutoZoom
