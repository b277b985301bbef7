#pragma once
// The checks of the voice clean-up and of the music mix: each drives the real
// noise reducer, media loading, composition and audio writer on files given
// by the caller and prints what it found.

#include "model/recording.h"
#include "selfcheck/check_runner.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quorbel::Bench {

// QUORBEL_DENOISE: cleans the first audio track of parts[0] into parts[1] at
// full strength and times it. Needs nothing of the GUI thread.
void denoiseCheck(const std::vector<std::filesystem::path>& parts, const Completion& done);

// QUORBEL_AUDIOCHECK: cleans the take's microphone into "mic-clean.m4a", then
// writes the take's mixed sound with the recorded and with the cleaned
// microphone as "check-original.m4a" and "check-clean.m4a".
void audioCheck(const Recording& take, const Completion& done);

// QUORBEL_MUSICCHECK: mixes `music` under the take over two kept spans with a
// cut between them, writes the mixed sound to `to` and the speech stretches,
// in output time, beside it.
void musicCheck(const Recording& take, const std::filesystem::path& music, const std::filesystem::path& to,
                const Completion& done);

// The voice file beside an output: its extension replaced by "voice.txt".
std::filesystem::path voiceFileFor(const std::filesystem::path& output);

} // namespace quorbel::Bench
