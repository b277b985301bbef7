#pragma once
// A decoded video frame as the renderer reads it: plane pointers and strides,
// the pixel layout and the colour tags, borrowed from whoever decoded it (no
// copy). Rows run top first, as decoders write them.

#include "render/canvas.h"

#include <QRect>

#include <cstdint>

namespace quorbel {

enum class PixelLayout {
    bgra,    // one plane, 4 bytes a pixel; alpha is ignored (video is opaque)
    nv12,    // Y plane, then interleaved U/V at half width and height
    yuv420p, // Y, U, V planes; U and V at half width and height
};
enum class YuvMatrix { bt709, bt601, bt2020 };
enum class YuvRange { video, full };

struct VideoFrameView {
    PixelLayout layout = PixelLayout::bgra;
    int width = 0;
    int height = 0;
    const std::uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    qsizetype strides[3] = {0, 0, 0};
    YuvMatrix matrix = YuvMatrix::bt709;
    YuvRange range = YuvRange::video;

    // Plane pointers and strides present for the layout, and a sane size.
    bool valid() const;
    QRect bounds() const { return QRect(0, 0, width, height); } // y-up

    // A view of a premultiplied QImage's pixels (used as an opaque picture).
    static VideoFrameView fromImage(const QImage& image);
};

// Converts the pixels under `dst` (a canvas placed in the frame's y-up pixel
// space, inside the frame's bounds) to opaque premultiplied BGRA, honouring
// the frame's matrix and range. False when the frame or the region is unusable.
bool convertToBgra(const VideoFrameView& frame, const Canvas& dst);

// Places the frame, mapped by `map` (frame pixels → dst pixels, y-up), into
// `area` of dst through the coverage mask, reading the frame's own planes: each
// dst pixel is the bilinear sample of the frame (clamped to `srcValid`, y-up
// frame pixels) converted once, so only what lands in the area is converted,
// at the area's size. The same picture as converting first and then scaling,
// without the converted copy. False when the frame is unusable.
bool drawScaledFrame(const Canvas& dst, const VideoFrameView& frame, const QRect& srcValid, const AxisMap& map,
                     const QRect& area, const RowCoverage& coverage);

// Converts `area` of the frame (y-up frame pixels, aligned to whole q × q
// cells) reduced by q: each dst pixel is the average of one cell, whose
// pixels are converted before they are averaged. dst is placed at
// (area.x / q, area.y / q) and has the reduced size. q is 1 … 256.
bool convertReduced(const VideoFrameView& frame, const QRect& area, int q, const Canvas& dst);

} // namespace quorbel
