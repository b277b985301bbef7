#pragma once
// The renderer's borrowed view of a decoded frame (no copy).

#include "platform/av/video_frame.h"
#include "render/video_frame_view.h"

#include <optional>

namespace quorbel::Bench {

// A view of `frame`'s planes; nothing for a layout the renderer does not read.
std::optional<VideoFrameView> viewOf(const av::VideoFrame& frame);

} // namespace quorbel::Bench
