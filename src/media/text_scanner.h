#pragma once
// The on-screen text scan of a take. Here: the picture fingerprint that the
// frame sampler compares to tell a changed frame from an unchanged one.

#include "platform/av/video_frame.h"

#include <array>
#include <cstdint>

namespace quorbel::TextScanner {

// 32 columns × 20 rows, row-major: the mean brightness of each cell.
using LumaGrid = std::array<uint8_t, 640>;

// The grid of a picture's first plane (the luma of a planar or grey picture),
// from every 8th pixel of every 8th row. A picture without pixels gives zeros.
LumaGrid lumaGrid(const av::VideoFrame& picture);

} // namespace quorbel::TextScanner
