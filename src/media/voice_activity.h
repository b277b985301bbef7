#pragma once
// Stretches of a take in which somebody speaks, from the loudness of the
// microphone alone.

#include "media/source_media.h"
#include "model/time_map.h"

#include <vector>

namespace quorbel::VoiceActivity {

// Speech stretches on the take's source timeline, ascending. Never throws:
// no microphone or a reader that fails gives an empty list.
std::vector<Span> detect(const SourceMedia& media) noexcept;

// The decision on a list of 50 ms frame levels in dB, frame i standing at
// offset + 0.05·i seconds.
std::vector<Span> stretchesFromLevels(const std::vector<double>& levels, double offset);

} // namespace quorbel::VoiceActivity
