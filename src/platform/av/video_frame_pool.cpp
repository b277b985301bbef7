#include "platform/av/video_frame_pool.h"

#include "platform/av/av_support.h"

#include <climits>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
}

namespace quorbel::av {

namespace {
constexpr int kAlign = 64; // rows and planes aligned for SIMD, as allocate() does
}

VideoFramePool::VideoFramePool(PixelFormat format, int width, int height, ColorRange range, ColorMatrix matrix)
    : format_(format), width_(width), height_(height), range_(range), matrix_(matrix)
{
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        throw MediaError("A picture of " + std::to_string(width) + " x " + std::to_string(height)
                         + " pixels cannot be made.");
    const auto fmt = static_cast<AVPixelFormat>(toAVPixelFormat(format));
    check(av_image_fill_linesizes(linesizes_, fmt, width), "Allocating a picture");
    for (int& l : linesizes_)
        l = FFALIGN(l, kAlign);
    ptrdiff_t lines[4];
    for (int i = 0; i < 4; ++i)
        lines[i] = linesizes_[i];
    size_t planeSizes[4] = {};
    check(av_image_fill_plane_sizes(planeSizes, fmt, height, lines), "Allocating a picture");
    size_t offset = 0;
    for (int i = 0; i < 4; ++i) {
        planeOffsets_[i] = static_cast<int>(offset);
        offset += FFALIGN(planeSizes[i], static_cast<size_t>(kAlign));
    }
    if (offset > static_cast<size_t>(INT_MAX - kAlign))
        throw MediaError("A picture of " + std::to_string(width) + " x " + std::to_string(height)
                         + " pixels cannot be made.");
    size_ = static_cast<int>(offset) + kAlign;
    pool_ = av_buffer_pool_init(static_cast<size_t>(size_), av_buffer_alloc);
    if (!pool_)
        throw MediaError("Out of memory for pictures.");
}

VideoFramePool::~VideoFramePool()
{
    av_buffer_pool_uninit(&pool_);
}

std::shared_ptr<VideoFrame> VideoFramePool::get()
{
    FramePtr f = makeFrame();
    f->buf[0] = av_buffer_pool_get(pool_);
    if (!f->buf[0])
        throw MediaError("Out of memory for a picture.");
    f->format = toAVPixelFormat(format_);
    f->width = width_;
    f->height = height_;
    // av_malloc aligns the start; the offsets keep every plane aligned too.
    for (int i = 0; i < 4; ++i) {
        f->linesize[i] = linesizes_[i];
        f->data[i] = linesizes_[i] > 0 ? f->buf[0]->data + planeOffsets_[i] : nullptr;
    }
    return VideoFrame::wrap(f.get(), format_, range_, matrix_);
}

} // namespace quorbel::av
