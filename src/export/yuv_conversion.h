#pragma once
// Opaque BGRA pictures to 4:2:0 video-range BT.709, the encoders' input.

#include "platform/av/video_frame.h"

namespace quorbel {

// Converts `src` (BGRA; alpha ignored) into `dst` (yuv420p of the same size):
// Y = 16 + 219/255 · (Kr R + Kg G + Kb B), Cb and Cr from the average of each
// 2 × 2 block (the last column or row repeated on odd sides). Rows run in
// parallel. Stamps `dst` with the time of `src`.
void bgraToYuv420(const av::VideoFrame& src, av::VideoFrame& dst);

} // namespace quorbel
