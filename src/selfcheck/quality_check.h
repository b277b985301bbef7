#pragma once
// The export quality check: one stretch of a take exported twelve times (1080
// and 2160 lines, H.264 and HEVC, best, balanced and small), each file
// measured against the size the bit-rate rule promises and pictured once;
// then the stretch once more with the take's music mixed in, and last an
// export cancelled after 0.8 s.

#include "media/source_media.h"
#include "model/edit_settings.h"
#include "model/recording.h"
#include "model/recording_meta.h"
#include "pipeline/composition_builder.h"
#include "selfcheck/check_runner.h"

#include <filesystem>

namespace quorbel::Bench {

// One stretch of a take, ready to export: the take's record, the working edit
// document (without layout sections or spotlights, so neither shows), the
// full-size media with the recorded microphone, and the stretch's composition.
struct PreparedStretch {
    RecordingMeta meta;
    EditSettings settings;
    SourceMedia media;
    Span stretch; // from `start` to the smaller of start + length and the take's end
    BaseComposition base;
};

// Throws what loading the media or building the composition throws. The start
// is taken as it is: a stretch that ends before it starts is the builder's.
PreparedStretch prepareStretch(const Recording& take, double length, double start);

// The check's body, on a thread of its own: its lines on standard output,
// its movies and pictures in `out`. Every failure prints one line and ends it.
void qualityCheck(const Recording& take, const std::filesystem::path& out, double length, double start,
                  const Completion& done);

} // namespace quorbel::Bench
