#pragma once
// How much a composed frame changes when the renderer is fed the screen
// picture as 4:2:0 video-range YUV instead of BGRA.

#include <filesystem>

namespace quorbel::Bench {

// Decodes the 31st video frame of `movie` once as NV12 (video range) and once
// as BGRA, renders a 640 × 400 frame of a default edit document from each and
// prints "colour check (BGRA vs YUV input): mean diff %.3f / 255, max %d".
// Throws QuorbelError "no frame" for a movie of 30 frames or fewer, and an
// error when the movie has no video or a frame cannot be drawn.
void colorCheck(const std::filesystem::path& movie);

} // namespace quorbel::Bench
