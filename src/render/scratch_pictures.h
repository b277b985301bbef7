#pragma once
// The pictures the frame renderer samples from: working bitmaps kept per
// thread from frame to frame, and the converted (possibly reduced) parts of a
// decoded frame laid in them. Internal to render/.

#include "render/canvas.h"
#include "render/video_frame_view.h"

#include <QImage>
#include <QRect>

namespace quorbel {

// A frame needs a few large buffers (the converted screen picture above all),
// and fresh ones would cost an allocation, page faults and a clear every
// frame. Each slot is used by one step of one render at a time on its thread.
enum ScratchSlot { screenFull, screenReduced, cameraReduced, lensCopy, slotCount };

// A w × h bitmap over this thread's buffer of `slot` (its pixels are whatever
// the last use left), or a null image for a size that is not allowed.
QImage scratchBitmap(ScratchSlot slot, int w, int h);

// A converted picture the renderer samples from: a canvas in the picture's own
// pixel space, possibly reduced by an integer factor q (then its coordinates
// are the picture's divided by q).
struct Source {
    QImage storage;
    Canvas canvas;
    int q = 1;
};

// The reduction factor for a picture shown at `scale` output pixels per picture
// pixel: below one half, whole cells of q × q pixels are averaged first so the
// bilinear step that follows does not skip pixels.
int reductionFor(double scale);

// `area` (picture pixels, y-up) aligned outward to whole q-cells, within the picture.
QRect alignToCells(const QRect& area, const QRect& picture, int q);

// What to convert of a picture whose pixels `valid` show at `scale` output
// pixels per picture pixel: `valid` grown by a pixel (the bilinear taps at
// its edges), in whole cells of the reduction q, which is 1 where the cells
// do not fit.
struct ConvertRegion {
    QRect region;
    int q = 1;
};
ConvertRegion regionToConvert(const QRect& valid, const QRect& picture, double scale);

// The cells of `area` (aligned, inside `full`) of a full-resolution canvas,
// averaged into a reduced source.
bool reduce(const Canvas& full, const QRect& area, int q, Source& out, ScratchSlot slot);

// Converts `area` of a frame at full resolution.
bool convertArea(const VideoFrameView& frame, const QRect& area, Source& out, ScratchSlot slot);

// A map from picture pixels to output pixels, seen from a source reduced by q.
inline AxisMap forSource(const AxisMap& m, int q) { return AxisMap {m.sx * q, m.sy * q, m.tx, m.ty}; }

// The pixels of a source reduced by q that picture pixels `pictureArea` reach.
QRect validFor(const QRect& pictureArea, int q);

} // namespace quorbel
