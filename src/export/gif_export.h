#pragma once
// Writing an edited take as an animated GIF: 15 frames a second at exact
// times i/15 s, the short side 480 pixels, looping forever, delays of 7, 6, 7
// hundredths of a second in turn (every three frames last exactly 0.2 s), no
// sound. Each frame gets its own 256-colour palette (per-frame palette
// generation and error-diffusion mapping through libavfilter's palettegen /
// paletteuse); the GIF blocks are written by our own encoder as frames arrive,
// so no more than a few frames are ever held in memory.
//
// Usage (on a background thread; the call blocks until the file is done):
//
//   CompositionBuilder::exportGIF(base, settings, "/path/out.gif",
//                                 [](double p) { ... }, cancel.get_token());
//
// Written under a temporary name beside the destination and moved over it
// only when complete; a failed or cancelled export leaves nothing behind and
// an existing destination untouched.

#include "export/export_errors.h"
#include "export/mp4_export.h"

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <utility>

namespace quorbel::CompositionBuilder {

// The GIF size of an aspect: short side 480, both sides even
// (854 × 480, 640 × 480, 480 × 480, 480 × 854).
std::pair<int, int> gifSize(OutputAspect aspect);
// Frames of a take of `seconds`: max(1, ⌊seconds × 15⌋); 1 for a duration
// that is not a finite number.
std::int64_t gifFrameCount(double seconds);
// Delay of frame i in hundredths of a second: 7, 6, 7, 7, 6, 7, …
int gifDelay(std::int64_t i);

// Progress: (i + 1) / count × 0.9 after frame i is written, then 1.0 once the
// file is complete. Called on the calling thread.
//
// Throws QuorbelError "Export is not available for this take." before any file
// is made when the take's video covers no time (nothing to show), QuorbelError
// "Couldn't create the GIF file." when the file cannot be
// created, CancellationError when a stop was requested on `cancel` (looked at
// before each frame and after the last), the media layer's error when a source
// cannot be read, QuorbelError "Export stopped while reading the take." when
// a frame could not be drawn, and QuorbelError "Couldn't finish writing the
// GIF." when the file cannot be completed.
void exportGIF(const BaseComposition& base, const EditSettings& settings, const std::filesystem::path& to,
               const ExportProgress& progress, std::stop_token cancel = {});

} // namespace quorbel::CompositionBuilder
