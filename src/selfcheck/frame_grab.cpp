#include "selfcheck/frame_grab.h"

#include "model/quorbel_error.h"
#include "render/frame_renderer.h"
#include "pipeline/video_composition.h"
#include "pipeline/video_composition_reader.h"
#include "selfcheck/bench_exports.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace quorbel::Bench {

FrameGrab::FrameGrab(const BaseComposition& base, const EditSettings& settings, const std::vector<double>& times,
                     std::optional<std::pair<int, int>> largest)
{
    if (!base.composition)
        throw QuorbelError("the take has no composition to read");
    VideoComposition composition =
        CompositionBuilder::videoComposition(base, settings, std::make_shared<FrameRenderer>(), false);
    if (largest)
        std::tie(composition.renderWidth, composition.renderHeight)
            = CompositionBuilder::fittedRenderSize({composition.renderWidth, composition.renderHeight}, *largest);
    std::vector<int64_t> ticks;
    for (double t : times)
        ticks.push_back(av::ticksOrZero(t));
    reader_ = std::make_unique<VideoCompositionReader>(*base.composition, std::move(composition), std::move(ticks));
    reader_->start();
}

FrameGrab::~FrameGrab() = default;

av::VideoFramePtr FrameGrab::next()
{
    auto frame = reader_->next();
    if (!frame) {
        if (auto error = reader_->error())
            std::rethrow_exception(error);
        throw QuorbelError("no picture at the time asked for");
    }
    return frame;
}

BaseComposition wholeTake(const SourceMedia& media)
{
    return CompositionBuilder::build(media, {Span {0, media.duration}});
}

void writePng(const av::VideoFrame& frame, const std::filesystem::path& file)
{
    // Pictures of movies are opaque: written without alpha, a tool that reads
    // the file sees the colours as shown, whatever the alpha bytes hold.
    writePng(QImage(frame.plane(0), frame.width(), frame.height(), frame.stride(0), QImage::Format_RGB32), file);
}

} // namespace quorbel::Bench
