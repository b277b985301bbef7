#pragma once
// A take's two records as the checks read them: "meta.json" and "edits.json",
// each replaced by its defaults, without a word, when it is missing or does
// not decode. No check writes either file.

#include "model/edit_settings.h"
#include "model/recording.h"
#include "model/recording_meta.h"

namespace quorbel::Bench {

struct TakeDocument {
    RecordingMeta meta;
    EditSettings settings;
};

TakeDocument readTakeDocument(const Recording& take);

} // namespace quorbel::Bench
