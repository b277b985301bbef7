#include "editor/model/preview_compositing.h"

namespace quorbel {

namespace {

class PreviewRequest final : public DecodedSourcesRequest {
public:
    PreviewRequest(int64_t time, std::shared_ptr<const VideoCompositionInstruction> instruction,
                   std::vector<av::SourceFrame> sources, std::shared_ptr<av::VideoFramePool> pictures,
                   std::function<void(std::shared_ptr<const av::VideoFrame>)> done)
        : DecodedSourcesRequest(time, std::move(instruction), std::move(sources)), pictures_(std::move(pictures)),
          done_(std::move(done))
    {
    }
    std::shared_ptr<av::VideoFrame> newPixelBuffer() override { return pictures_ ? pictures_->get() : nullptr; }
    void finish(std::shared_ptr<av::VideoFrame> composed) override
    {
        stamp(*composed);
        done(std::move(composed));
    }
    void finishWithError(std::exception_ptr) override { done(nullptr); }
    void finishCancelled() override { done(nullptr); }

private:
    void done(std::shared_ptr<const av::VideoFrame> frame)
    {
        releaseSources();
        if (auto d = std::exchange(done_, nullptr))
            d(std::move(frame));
    }

    std::shared_ptr<av::VideoFramePool> pictures_;
    std::function<void(std::shared_ptr<const av::VideoFrame>)> done_;
};

} // namespace

PreviewCompositing::PreviewCompositing(VideoComposition videoComposition, std::shared_ptr<QuorbelCompositor> compositor)
    : videoComposition_(std::move(videoComposition)), compositor_(std::move(compositor))
{
    const int w = videoComposition_.renderWidth, h = videoComposition_.renderHeight;
    if (w > 0 && h > 0 && w <= 16384 && h <= 16384)
        pictures_ = std::make_shared<av::VideoFramePool>(av::PixelFormat::bgra, w, h, av::ColorRange::full,
                                                         av::ColorMatrix::bt709);
}

std::vector<int> PreviewCompositing::sourceTrackIDs() const
{
    const auto instruction = videoComposition_.quorbelInstruction();
    if (!instruction || !instruction->requiredSourceTrackIDs)
        return {};
    return *instruction->requiredSourceTrackIDs;
}

int PreviewCompositing::framesInFlight() const
{
    // The renders running at once, one decoded ahead and one waiting for its time.
    return QuorbelCompositor::concurrentRenders() + 2;
}

void PreviewCompositing::compose(int64_t outputTicks, std::vector<av::SourceFrame> sources,
                                 std::function<void(std::shared_ptr<const av::VideoFrame>)> done) const
{
    auto instruction = videoComposition_.instructions.empty() ? nullptr : videoComposition_.instructions.front();
    compositor_->startRequest(std::make_shared<PreviewRequest>(outputTicks, std::move(instruction), std::move(sources),
                                                               pictures_, std::move(done)));
}

void PreviewCompositing::cancelPending() const
{
    compositor_->cancelAllPendingVideoCompositionRequests();
}

} // namespace quorbel
