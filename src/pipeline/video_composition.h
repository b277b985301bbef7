#pragma once
// The video composition of a take: the frame rate, the output size and the
// one instruction that carries everything the compositor needs for any frame.

#include "model/edit_settings.h"
#include "pipeline/composition_builder.h"
#include "pipeline/compositor.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

namespace quorbel {

struct VideoComposition {
    std::string customVideoCompositorClass = "QuorbelCompositor";
    AVRational frameDuration{1, 60}; // seconds between frames
    int renderWidth = 0;
    int renderHeight = 0;
    std::vector<std::shared_ptr<const VideoCompositionInstruction>> instructions;

    // Ticks of 1/600 s between frames (at least 1).
    int64_t frameDurationTicks() const;
    // The one instruction as ours; null when it is not.
    std::shared_ptr<const QuorbelInstruction> quorbelInstruction() const;
};

namespace CompositionBuilder {

// The base output size of an aspect: 1920 × 1080, 1440 × 1080, 1080 × 1080, 1080 × 1920.
std::pair<int, int> baseSize(OutputAspect aspect);

// Render size: preview scales the long side to 1280, export the short side to
// `exportHeight`; both sides even (halves rounded away from zero). An export
// height that is not positive, or so large no encoder takes it, gives a size
// the writer refuses (0 × 0 or sides above 65536) rather than a wrapped value.
std::pair<int, int> renderSize(OutputAspect aspect, int64_t exportHeight, bool preview);

// `size` fitted inside `largest` (width, height) with its shape kept, never
// larger than it was; each side rounded to the nearest whole pixel and at
// least 1. A size or a largest size that is not positive leaves `size` as it is.
std::pair<int, int> fittedRenderSize(std::pair<int, int> size, std::pair<int, int> largest);

// What an MP4 export of `settings` is expected to weigh for `seconds` of
// output, in bytes: the video bit rate of its frame size at 60 frames a second
// plus 160,000 bit/s for the sound, whether or not the take has sound. Worked out in
// floating point: an export height far outside the choices gives a large
// estimate, never a wrapped one.
double estimatedExportBytes(const EditSettings& settings, double seconds);

// The video composition of `base`: frames 1/30 s apart for preview, 1/60 s for
// export; the zooms in the instruction's settings are `resolvedZooms` when
// given, else the document's with their focus paths filled, sorted by start
// (stable). Does not fail.
VideoComposition videoComposition(const BaseComposition& base, const EditSettings& settings,
                                  std::shared_ptr<FrameRenderer> renderer, bool preview,
                                  const std::optional<std::vector<ZoomSegment>>& resolvedZooms = std::nullopt);

} // namespace CompositionBuilder

} // namespace quorbel
