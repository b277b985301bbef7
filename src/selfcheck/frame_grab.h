#pragma once
// How the checks turn an edit document into pictures: the real composition
// over the whole take, the real video composition with a new renderer at
// export size (or fitted into a largest size), read at exact times.

#include "model/edit_settings.h"
#include "platform/av/video_frame.h"
#include "pipeline/composition_builder.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace quorbel {
class VideoCompositionReader;
}

namespace quorbel::Bench {

class FrameGrab {
public:
    // Pictures of `settings` at `times` (seconds, ascending), each fitted into
    // `largest` (width, height) with its shape kept when one is given.
    FrameGrab(const BaseComposition& base, const EditSettings& settings, const std::vector<double>& times,
              std::optional<std::pair<int, int>> largest = std::nullopt);
    ~FrameGrab();
    FrameGrab(const FrameGrab&) = delete;
    FrameGrab& operator=(const FrameGrab&) = delete;

    // The picture of the next time. Throws the reader's error, or QuorbelError
    // when no picture came.
    av::VideoFramePtr next();

private:
    std::unique_ptr<VideoCompositionReader> reader_;
};

// The whole take as one composition: output time equals the take's time.
BaseComposition wholeTake(const SourceMedia& media);

// Writes a BGRA picture of a movie as a PNG file without alpha, whole
// (through writePng of an image).
// Throws QuorbelError naming the file when it cannot be written.
void writePng(const av::VideoFrame& frame, const std::filesystem::path& file);

} // namespace quorbel::Bench
