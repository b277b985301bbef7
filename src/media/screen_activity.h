#pragma once
// How much the recorded screen picture changes over time, so that a screen the
// user is busy on can be told from one that stands still. Measured once per
// take and kept in the take folder as "activity.json".

#include "media/source_media.h"
#include "model/json_support.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace quorbel {

struct ScreenActivity {
    double step = 0.25;          // seconds between two samples
    // One value per sample, sample i standing for i × step on the source
    // timeline: the change of the picture from sample i − 1, 0 (identical) to
    // 1 (every pixel went from black to white or back). The first is 0, and so
    // is every value next to a picture that could not be made.
    std::vector<double> changes;
    bool operator==(const ScreenActivity&) const = default;

    static constexpr const char* fileName = "activity.json";

    // Samples the screen video every `step` seconds on a 48 × 30 grey grid.
    // Nothing when the media have no screen video or the take is shorter than
    // two steps. Never throws; runs on the calling thread.
    static std::optional<ScreenActivity> detect(const SourceMedia& media, double step);

    // The largest change from `from` to `to` (seconds), 0 when the window
    // holds no sample.
    double maxChange(double from, double to) const;

    // The take folder's "activity.json"; nothing when it is missing,
    // unreadable or does not decode.
    static std::optional<ScreenActivity> read(const std::filesystem::path& folder);
    // Writes "activity.json" whole (temporary name, then rename). Throws
    // QuorbelError when it cannot be written; an older file then stays.
    void write(const std::filesystem::path& folder) const;
};

// Both keys are required; a "step" that is not a positive finite number, or a
// change that is not a finite number, does not decode, so such a file is
// measured again rather than divided by.
Json encodeJson(const ScreenActivity& activity);
std::optional<ScreenActivity> decodeScreenActivityJson(const Json& j);
std::optional<ScreenActivity> decodeScreenActivity(std::string_view bytes);

} // namespace quorbel
