#include "platform/av/image_generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorbel::av {

ImageGenerator::ImageGenerator(std::shared_ptr<const AssetTrack> track, Options options)
    : track_(std::move(track)), options_(options)
{
    if (!track_ || track_->kind != MediaKind::video)
        throw MediaError("Not a video track.");
    const double w = track_->naturalSize.width, h = track_->naturalSize.height;
    if (!(w >= 1 && h >= 1 && w <= 16384 && h <= 16384))
        throw MediaError("The video track has no picture size.");

    // Only the quarter turns and mirrors a display matrix holds in practice;
    // the axis-aligned part of the transform decides the picture's orientation.
    const Transform& t = track_->transform;
    if (options_.applyTransform) {
        swapAxes_ = std::abs(t.b) > std::abs(t.a);
        if (swapAxes_) {
            // x' = c·y, y' = b·x
            flipX_ = t.c < 0;
            flipY_ = t.b < 0;
        } else {
            flipX_ = t.a < 0;
            flipY_ = t.d < 0;
        }
    }
    const double turnedW = swapAxes_ ? h : w, turnedH = swapAxes_ ? w : h;
    double s = 1;
    if (options_.maxWidth > 0)
        s = std::min(s, options_.maxWidth / turnedW);
    if (options_.maxHeight > 0)
        s = std::min(s, options_.maxHeight / turnedH);
    outW_ = std::max(1, static_cast<int>(std::lround(turnedW * s)));
    outH_ = std::max(1, static_cast<int>(std::lround(turnedH * s)));
    scaledW_ = swapAxes_ ? outH_ : outW_;
    scaledH_ = swapAxes_ ? outW_ : outH_;

    VideoTrackReader::Options ro;
    ro.output = VideoOutputFormat{PixelFormat::bgra, ColorRange::full, scaledW_, scaledH_};
    ro.decoderThreads = options_.decoderThreads;
    ro.skipUnshownFrames = true; // the same pictures, fewer decoded on the way to each
    reader_ = std::make_unique<VideoTrackReader>(track_, ro);
}

VideoFramePtr ImageGenerator::imageAt(int64_t ticks)
{
    if (!track_->range.contains(ticks))
        return nullptr;
    if (options_.tolerance > 0)
        return turned(reader_->frameWithin(ticks - options_.tolerance, ticks + options_.tolerance));
    return turned(reader_->frameAt(ticks));
}

VideoFramePtr ImageGenerator::keyImageAtOrAfter(int64_t ticks)
{
    if (!track_->range.contains(ticks))
        return nullptr;
    VideoFramePtr f = reader_->keyFrameAtOrAfter(ticks);
    if (!f || !track_->range.contains(f->ticks()))
        return nullptr;
    return turned(std::move(f));
}

VideoFramePtr ImageGenerator::turned(VideoFramePtr f) const
{
    if (!f || (!swapAxes_ && !flipX_ && !flipY_))
        return f;
    auto out = VideoFrame::allocate(PixelFormat::bgra, outW_, outH_, ColorRange::full, ColorMatrix::bt709, false);
    for (int y = 0; y < outH_; ++y) {
        uint32_t* dst = reinterpret_cast<uint32_t*>(out->plane(0) + static_cast<ptrdiff_t>(y) * out->stride(0));
        for (int x = 0; x < outW_; ++x) {
            const int ox = flipX_ ? outW_ - 1 - x : x;
            const int oy = flipY_ ? outH_ - 1 - y : y;
            const int sx = swapAxes_ ? oy : ox;
            const int sy = swapAxes_ ? ox : oy;
            std::memcpy(&dst[x], f->plane(0) + static_cast<ptrdiff_t>(sy) * f->stride(0) + 4 * sx, 4);
        }
    }
    out->setTime(f->pts(), f->timeBase());
    return out;
}

} // namespace quorbel::av
