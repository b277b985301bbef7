#pragma once
// The benchmark's export modes: the timed MP4 export of both documents with
// both codecs and a cancelled export, the timed GIF export, and PNG dumps of
// chosen frames at export size.

#include "model/edit_settings.h"
#include "pipeline/composition_builder.h"

#include <filesystem>
#include <string>

namespace quorbel::Bench {

void exportTest(const BaseComposition& base, const EditSettings& settings, const EditSettings& lens,
                const std::filesystem::path& folder);
void gifTest(const BaseComposition& base, const EditSettings& settings, const std::filesystem::path& folder);
void dumpFrames(const BaseComposition& base, const EditSettings& settings, const EditSettings& lens,
                const std::filesystem::path& to);

// The shortest decimal text that reads back as `value`, always with a point
// ("0.02", "0.7", "3.0").
std::string shortestDecimal(double value);

} // namespace quorbel::Bench
