#pragma once
// The offline clean-up of one recorded voice track: decoded to mono 48 kHz,
// passed through the voice unit and written as a sound file exactly as long
// as the track. It knows nothing of takes or of the editor, and never needs
// the GUI thread.

#include "export/export_errors.h"
#include "platform/av/asset.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>

namespace quorbel::NoiseReducer {

// Fraction done, 0 to 1; called on the cleaning thread.
using Progress = std::function<void(double)>;

// Cleans `track` (an audio track of `asset`) into `to`. The extension of
// `to` chooses the file: "wav" or "caf" (any letter case) give 16-bit PCM,
// anything else AAC at 128 kbit/s in an MPEG-4 audio file; always 48 kHz mono.
// `strength` is limited to 0…1 (1 is full). Progress is reported at most once
// per 2 % and then with 1.0 once the file is complete.
//
// The file is written under a temporary name beside `to` and renamed over it
// only when complete: on failure or cancellation nothing is left behind and a
// file already at `to` stays as it was.
//
// Throws QuorbelError "Could not set up the audio format." (the voice unit
// cannot be made), "Could not read the microphone audio." (not an audio
// track), "Audio clean-up stopped." (the unit refused a block), the media
// layer's error when the track cannot be read or the file written, and
// CancellationError when `cancel` is cancelled.
void clean(const std::shared_ptr<const av::Asset>& asset, const std::shared_ptr<const av::AssetTrack>& track,
           const std::filesystem::path& to, double strength, const Progress& progress = {},
           std::stop_token cancel = {});

} // namespace quorbel::NoiseReducer
