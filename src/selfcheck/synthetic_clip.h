#pragma once
// A synthetic movie full of fine moving detail: coloured noise in 8 × 8 cells
// that moves 8 pixels to the right per frame, multiplied by vertical black and
// white stripes 40 pixels wide that move 6 pixels per frame. The noise comes
// from a fixed seed, so every run writes the same pictures.

#include <filesystem>

namespace quorbel::Bench {

// Writes an H.264 QuickTime movie of trunc(fps × seconds) frames, frame i at
// exactly i / fps s, one video track, no audio. The movie is written under a
// temporary name beside `destination` and moved over it only when complete;
// an existing file is untouched until then. Throws QuorbelError (or the media
// layer's error) when the arguments are unusable or any step of the writing
// fails; the temporary file is then removed.
void writeClip(const std::filesystem::path& destination, int width, int height, int fps, double seconds);

// The picture of frame `index` into BGRA memory (rows top first).
void drawClipFrame(unsigned char* bgra, long long stride, int width, int height, long long index);

} // namespace quorbel::Bench
