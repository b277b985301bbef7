#include "selfcheck/frame_views.h"

namespace quorbel::Bench {

std::optional<VideoFrameView> viewOf(const av::VideoFrame& frame)
{
    VideoFrameView view;
    switch (frame.format()) {
    case av::PixelFormat::bgra:
        view.layout = PixelLayout::bgra;
        break;
    case av::PixelFormat::nv12:
        view.layout = PixelLayout::nv12;
        break;
    case av::PixelFormat::yuv420p:
        view.layout = PixelLayout::yuv420p;
        break;
    case av::PixelFormat::gray8:
        return std::nullopt;
    }
    view.width = frame.width();
    view.height = frame.height();
    for (int i = 0; i < frame.planeCount() && i < 3; ++i) {
        view.planes[i] = frame.plane(i);
        view.strides[i] = frame.stride(i);
    }
    view.matrix = frame.matrix() == av::ColorMatrix::bt601    ? YuvMatrix::bt601
        : frame.matrix() == av::ColorMatrix::bt2020           ? YuvMatrix::bt2020
                                                              : YuvMatrix::bt709;
    view.range = frame.range() == av::ColorRange::full ? YuvRange::full : YuvRange::video;
    if (!view.valid())
        return std::nullopt;
    return view;
}

} // namespace quorbel::Bench
