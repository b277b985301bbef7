#pragma once
// Writing the mixed sound of a composition alone, as an MPEG-4 audio file:
// AAC 48 kHz stereo at 160 kbit/s, every audio track mixed with its gains.
// Blocks until the file is done; call it off the GUI thread.

#include "export/export_errors.h"
#include "platform/av/audio_mix.h"
#include "platform/av/composition.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>

namespace quorbel::CompositionBuilder {

// The file is written under a temporary name beside `to` and moved over it
// only once complete: a failed or cancelled export leaves an existing `to`
// untouched and nothing else behind.
//
// Throws QuorbelError "This take has no sound to export." when no audio track
// of the composition has anything in it, the media layer's error when the
// file cannot be written, and CancellationError when `cancel` is cancelled.
void exportAudio(const av::Composition& composition, const std::optional<av::AudioMix>& mix,
                 const std::filesystem::path& to, std::stop_token cancel = {});

} // namespace quorbel::CompositionBuilder
