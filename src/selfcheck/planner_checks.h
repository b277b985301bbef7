#pragma once
// Two quick checks of the automatic planners on a take folder's records: the
// camera spotlights beside the take's zooms, and the automatic zooms with
// their follow path measured against an older design kept here only as a
// reference (a zoom per click, and a path that samples the slower pointer).

#include <filesystem>

namespace quorbel::Bench {

// "spotcheck: N spotlights: a–b, … | zooms: a–b, …"
void spotCheck(const std::filesystem::path& take);

// The old and new zooms, how much each follow path moves the view and how
// often the pointer leaves it, the largest steps, fast pans, and two plans of
// made-up typing.
void zoomCheck(const std::filesystem::path& take);

} // namespace quorbel::Bench
