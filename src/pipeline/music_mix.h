#pragma once
// The take's background music in the composition: the looped music track and
// the mix that shapes its volume (level, fades, ducking under speech).

#include "media/music_media.h"
#include "model/music_settings.h"
#include "model/time_map.h"
#include "platform/av/audio_mix.h"
#include "pipeline/composition_builder.h"

#include <optional>
#include <vector>

namespace quorbel::CompositionBuilder {

// Adds the music as one more audio track of `base`, looped over the stretch
// of output that the settings select. Never fails: a failure leaves the
// composition without music.
void addMusic(const MusicMedia& music, const MusicSettings& settings, double sourceDuration, BaseComposition& base);

// The volume envelope of the music track, or std::nullopt when there is
// nothing to shape.
std::optional<av::AudioMix> audioMix(const BaseComposition& base, const std::optional<MusicSettings>& music,
                                     double sourceDuration, const std::vector<Span>& voice);

// Source time to output time over kept spans (model/time_map.h).
using quorbel::outputTime;

} // namespace quorbel::CompositionBuilder
