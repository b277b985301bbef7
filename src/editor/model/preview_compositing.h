#pragma once
// The editor's video composition as the preview player sees it: every picture
// drawn by the custom compositor with the take's renderer and document, into
// pictures of the preview size that are recycled.

#include "pipeline/compositor.h"
#include "pipeline/video_composition.h"
#include "platform/av/player.h"
#include "platform/av/video_frame_pool.h"

#include <memory>

namespace quorbel {

class PreviewCompositing : public av::VideoCompositing {
public:
    // `compositor` is shared by every video composition of one player, as the
    // player's one custom compositor.
    PreviewCompositing(VideoComposition videoComposition, std::shared_ptr<QuorbelCompositor> compositor);

    const VideoComposition& videoComposition() const { return videoComposition_; }

    int64_t frameDurationTicks() const override { return videoComposition_.frameDurationTicks(); }
    std::vector<int> sourceTrackIDs() const override;
    int framesInFlight() const override;
    void compose(int64_t outputTicks, std::vector<av::SourceFrame> sources,
                 std::function<void(std::shared_ptr<const av::VideoFrame>)> done) const override;
    void cancelPending() const override;

private:
    VideoComposition videoComposition_;
    std::shared_ptr<QuorbelCompositor> compositor_;
    std::shared_ptr<av::VideoFramePool> pictures_; // null for a size no picture can have
};

} // namespace quorbel
