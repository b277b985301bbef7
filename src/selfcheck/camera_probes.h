#pragma once
// Two modes of the render benchmark that look at the camera bubble rather
// than at speed: spotlights (with the planner's spotlights of a scripted
// pointer record) and layout sections, each written as export-size frames.

#include "pipeline/composition_builder.h"

#include <filesystem>

namespace quorbel::Bench {

void spotlightProbe(const BaseComposition& base, const std::filesystem::path& folder);
void sectionProbe(const BaseComposition& base, const std::filesystem::path& folder);

} // namespace quorbel::Bench
