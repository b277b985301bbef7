#pragma once
// The render benchmark: on a take folder (or a synthetic take it writes into
// an empty one) it times the frame renderer at preview and export size with
// the camera zoom and the lens zoom, or runs one of its other modes chosen by
// a flag on the command line.

#include "model/edit_settings.h"
#include "model/recording_meta.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quorbel::Bench {

// The whole benchmark run on `folder`; reads the command line and the
// environment itself. Throws on the first failure (lines printed stay).
void run(const std::filesystem::path& folder);

// The synthetic pointer record: a pointer circling for 5 s at 60 samples a
// second, six clicks and five shortcuts, the system pointer hidden.
RecordingMeta syntheticMeta();

// The edit documents of the benchmark.
EditSettings plainDocument();
EditSettings lensDocument(const EditSettings& plain);
EditSettings blurDocument(const EditSettings& plain);

// The mode chosen by the command line.
enum class BenchMode { exportTest, blurs, spotlight, sections, gif, frames, table };
struct ModeChoice {
    BenchMode mode = BenchMode::table;
    std::string folder; // the argument after the flag (blurs, spotlight, sections, frames)
};
ModeChoice chooseMode(const std::vector<std::string>& arguments);

} // namespace quorbel::Bench
