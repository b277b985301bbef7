#include "platform/av/video_frame.h"

#include "platform/av/av_support.h"

#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace quorbel::av {

int toAVPixelFormat(PixelFormat f)
{
    switch (f) {
    case PixelFormat::bgra: return AV_PIX_FMT_BGRA;
    case PixelFormat::nv12: return AV_PIX_FMT_NV12;
    case PixelFormat::yuv420p: return AV_PIX_FMT_YUV420P;
    case PixelFormat::gray8: return AV_PIX_FMT_GRAY8;
    }
    return AV_PIX_FMT_BGRA;
}

int VideoFrame::planeCount() const
{
    switch (format_) {
    case PixelFormat::bgra: return 1;
    case PixelFormat::nv12: return 2;
    case PixelFormat::yuv420p: return 3;
    case PixelFormat::gray8: return 1;
    }
    return 1;
}

static std::shared_ptr<AVFrame> shareFrame(AVFrame* f)
{
    return std::shared_ptr<AVFrame>(f, [](AVFrame* p) { av_frame_free(&p); });
}

std::shared_ptr<VideoFrame> VideoFrame::allocate(PixelFormat format, int width, int height, ColorRange range,
                                                 ColorMatrix matrix, bool clear)
{
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        throw MediaError("A picture of " + std::to_string(width) + " x " + std::to_string(height)
                         + " pixels cannot be made.");
    FramePtr f = makeFrame();
    f->format = toAVPixelFormat(format);
    f->width = width;
    f->height = height;
    check(av_frame_get_buffer(f.get(), 64), "Allocating a picture");
    // Zeroed: black (and transparent) for BGRA; YUV planes get black too.
    for (int p = 0; clear && p < 4 && f->data[p]; ++p) {
        const int rows = (p == 0 || format == PixelFormat::bgra) ? height : (height + 1) / 2;
        uint8_t fill = 0;
        if (format == PixelFormat::nv12 || format == PixelFormat::yuv420p)
            fill = p == 0 ? (range == ColorRange::video ? 16 : 0) : 128;
        std::memset(f->data[p], fill, static_cast<size_t>(f->linesize[p]) * static_cast<size_t>(rows));
    }
    return wrap(f.get(), format, range, matrix);
}

std::shared_ptr<VideoFrame> VideoFrame::wrap(const AVFrame* frame, PixelFormat format, ColorRange range,
                                             ColorMatrix matrix)
{
    AVFrame* ref = av_frame_alloc();
    if (!ref)
        throw MediaError("Out of memory for a media frame.");
    if (int ret = av_frame_ref(ref, frame); ret < 0) {
        av_frame_free(&ref);
        check(ret, "Sharing a picture");
    }
    std::shared_ptr<VideoFrame> v(new VideoFrame());
    v->frame_ = shareFrame(ref);
    v->format_ = format;
    v->width_ = ref->width;
    v->height_ = ref->height;
    for (size_t i = 0; i < 3; ++i) {
        v->planes_[i] = ref->data[i];
        v->strides_[i] = ref->linesize[i];
    }
    v->range_ = range;
    v->matrix_ = matrix;
    return v;
}

} // namespace quorbel::av
