#pragma once
// The automatic camera layout of a take: where the speaker should fill the
// frame, where camera and screen stand side by side, and where the screen is
// shown alone, decided from speech, clicks, keys, typing, the pointer, zooms and
// how much the screen changes. Pure and synchronous: any thread.
//
// The stretch is cut into 0.25 s bins; each bin gets a shot; runs of equal
// shots are tidied (short runs folded into a neighbour, long camera runs broken
// up); the boundaries between runs are moved off speech; every run but the
// bubble runs becomes a section.

#include "media/screen_activity.h"
#include "model/edit_settings.h"
#include "model/recording_meta.h"
#include "model/time_map.h"
#include "model/timeline_records.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quorbel::AutoLayout {

struct Input {
    double start = 0; // the stretch to plan, seconds
    double end = 0;
    std::vector<Span> speech;        // when the speaker talks; any order
    std::vector<ClickEvent> clicks;
    std::vector<double> keys;        // times of keyboard shortcuts
    std::vector<double> typing;      // times of typing key presses
    std::vector<CursorSample> cursor;
    std::vector<ZoomSegment> zooms;  // only their start and end are read
    std::optional<ScreenActivity> activity;
};

// What a bin shows. The order matters: the distance between two shots is the
// difference of their raw values.
enum class Shot { camera = 0, split = 1, bubble = 2, screen = 3 };

// The shot of a raw value; nothing outside 0 … 3.
std::optional<Shot> shotFromRaw(int raw);

// Consecutive bins of one shot.
struct Run {
    Shot shot = Shot::bubble;
    int64_t count = 0; // bins
    bool operator==(const Run&) const = default;
};

// Neighbouring runs of the same shot joined into one.
std::vector<Run> merged(const std::vector<Run>& runs);

// Short runs (camera or split under 2.5 s, bubble or screen under 2 s) given
// to a neighbour, the shortest first and the earliest among equals, while two
// runs or more are left: the first run gives to the second, the last to the one
// before; any other to the neighbour whose shot is nearer, then the longer
// neighbour, then the earlier one.
std::vector<Run> folded(const std::vector<Run>& runs);

// Camera runs over 18 s broken into alternating camera (12 s) and side-by-side
// (15 s) pieces, the last piece taking a remainder under 2.5 s.
std::vector<Run> brokenUp(const std::vector<Run>& runs);

// The input for a take: the stretch its trims keep (clamped to `duration`, so
// a damaged trim never asks for billions of bins), its clicks, key times,
// typing and pointer, the document's zooms, and the given speech and activity.
Input inputFor(const RecordingMeta& meta, const EditSettings& settings, double duration, std::vector<Span> speech,
               std::optional<ScreenActivity> activity);

// Automatic sections (`isAuto` true, new ids) in time order, back to back,
// inside start … end. A stretch shorter than 3 s, or one whose ends are not
// finite numbers, gives none.
std::vector<LayoutSection> plan(const Input& input);

// The new section list: the user's own sections (`isAuto` false) unchanged and
// in order, the earlier automatic ones dropped, and every new automatic
// section with the time of the user's sections cut out (pieces shorter than
// 1 s, or touching a user section of the same kind, dropped), each piece with a
// new id; sorted by start (stable).
std::vector<LayoutSection> merge(const std::vector<LayoutSection>& automatic,
                                 const std::vector<LayoutSection>& current);

// How many of `times` (ascending) lie in from … to, both ends included.
int count(const std::vector<double>& times, double from, double to);

// The length of the pointer's path from the first sample at or after `from`
// through every following sample up to `to` (samples in time order).
double pathLength(const std::vector<CursorSample>& cursor, double from, double to);

} // namespace quorbel::AutoLayout
