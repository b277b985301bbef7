#pragma once
// Converts decoded pictures to the format a caller asks for with swscale,
// honouring the source's colour matrix and range (BT.709 when untagged).

#include "platform/av/av_support.h"
#include "platform/av/video_frame.h"

namespace quorbel::av {

struct VideoOutputFormat {
    PixelFormat format = PixelFormat::bgra;
    ColorRange range = ColorRange::full; // of YUV/grey outputs; BGRA is always full
    int width = 0;                       // 0: the source's own size
    int height = 0;

    bool operator==(const VideoOutputFormat&) const = default;
};

// The colour tags of a decoded frame, with the defaults this layer applies.
ColorMatrix frameMatrix(const AVFrame* f);
ColorRange frameRange(const AVFrame* f);

class FrameConverter {
public:
    explicit FrameConverter(int threads = 1) : threads_(threads) {}

    // A new frame in `out` format; keeps the source's presentation time unset
    // (callers stamp it). Throws MediaError when the conversion is impossible.
    std::shared_ptr<VideoFrame> convert(const AVFrame* src, const VideoOutputFormat& out);

    // Converts into an existing frame of the destination's format and size.
    void convertInto(const AVFrame* src, ColorMatrix srcMatrix, ColorRange srcRange, VideoFrame& dst);

private:
    SwsContext* context(int srcFormat, int srcW, int srcH, ColorMatrix m, ColorRange r, int dstFormat, int dstW,
                        int dstH, ColorRange dstRange, ColorMatrix dstMatrix);

    int threads_ = 1;
    SwsPtr sws_;
    struct Key {
        int srcFormat, srcW, srcH, dstFormat, dstW, dstH;
        ColorMatrix m;
        ColorRange r, dstRange;
        ColorMatrix dstMatrix;
        bool operator==(const Key&) const = default;
    };
    Key key_{};
};

} // namespace quorbel::av
