#include "model/frame_layout.h"

#include "model/layout_timeline.h"

#include <algorithm>
#include <cmath>

namespace quorbel {

namespace {

constexpr double marginFraction = 0.04;    // corner bubble's distance from the frame's edges
constexpr double splitScreenShare = 0.68;  // landscape side by side: screen's share of the width
constexpr double portraitCameraShare = 0.4; // portrait side by side: camera's share of the height
constexpr double uprightAspect = 4.0 / 3.0;
constexpr double minSplitRadius = 0.02;
constexpr double minBox = 10;

bool isCorner(CameraLayout l)
{
    return l == CameraLayout::bottomRight || l == CameraLayout::bottomLeft || l == CameraLayout::topRight
        || l == CameraLayout::topLeft;
}

bool isLeft(CameraLayout l) { return l == CameraLayout::bottomLeft || l == CameraLayout::topLeft; }
bool isTop(CameraLayout l) { return l == CameraLayout::topRight || l == CameraLayout::topLeft; }

double bubbleAspect(CameraShape shape) { return shape == CameraShape::roundedRect ? uprightAspect : 1.0; }

double bubbleRadius(CameraShape shape, double ch)
{
    switch (shape) {
    case CameraShape::circle:
        return ch * 0.5;
    case CameraShape::roundedRect:
        return ch * 0.14;
    case CameraShape::squircle:
        return ch * 0.3;
    }
    return ch * 0.5;
}

RectD inset(const RectD& r, double d) { return {r.x + d, r.y + d, r.w - 2 * d, r.h - 2 * d}; }

FrameLayout finished(FrameLayout f)
{
    if (f.screenRect && !f.screenRect->isFinite())
        f.screenRect.reset();
    if (f.cameraRect && !f.cameraRect->isFinite())
        f.cameraRect.reset();
    if (!std::isfinite(f.screenRadius))
        f.screenRadius = 0;
    if (!std::isfinite(f.cameraRadius))
        f.cameraRadius = 0;
    return f;
}

} // namespace

FrameLayout FrameLayout::base(const EditSettings& settings, CameraLayout layout, SizeD outSize, SizeD screenSize,
                              std::optional<double> time)
{
    const double W = outSize.w;
    const double H = outSize.h;
    const double sw = screenSize.w;
    const double sh = screenSize.h;
    const double m = std::min(W, H);
    const double pad = settings.padding * m;
    const double g4 = marginFraction * m;
    const CameraShape shape = settings.camera.shape;
    const double a = bubbleAspect(shape);

    FrameLayout out;
    out.screenRadius = settings.cornerRadius * m;

    // Bubble height of a corner layout for a size given as a fraction of m. A
    // size that is not a number leaves the bubble out rather than filling the frame.
    const auto cornerHeight = [&](double size) {
        return std::isnan(size) ? size : std::min({H - 2 * g4, (W - 2 * g4) / a, m * size});
    };

    RectD area {0, 0, W, H};
    double ch = 0;
    switch (layout) {
    case CameraLayout::bottomRight:
    case CameraLayout::bottomLeft:
    case CameraLayout::topRight:
    case CameraLayout::topLeft: {
        const double size = time ? cameraSize(settings, *time) : settings.camera.size;
        ch = cornerHeight(size);
        const double cw = a * ch;
        const double x = isLeft(layout) ? g4 : W - g4 - cw;
        const double y = isTop(layout) ? H - g4 - ch : g4;
        out.cameraRect = RectD {x, y, cw, ch};
        out.cameraRadius = bubbleRadius(shape, ch);
        break;
    }
    case CameraLayout::sideBySide: {
        const double g = std::max(pad, g4);
        if (W >= H) {
            area = {0, 0, splitScreenShare * W, H};
            const double cw = (1 - splitScreenShare) * W - g;
            const double chh = std::min(uprightAspect * cw, H - 2 * g);
            out.cameraRect = RectD {splitScreenShare * W, (H - chh) / 2, cw, chh};
        } else {
            area = {0, portraitCameraShare * H, W, (1 - portraitCameraShare) * H};
            const double chh = portraitCameraShare * H - g;
            const double cw = std::min(uprightAspect * chh, W - 2 * g);
            out.cameraRect = RectD {(W - cw) / 2, g, cw, chh};
        }
        out.cameraRadius = std::max(out.screenRadius, minSplitRadius * m);
        break;
    }
    case CameraLayout::cameraOnly: {
        out.cameraRect = inset(RectD {0, 0, W, H}, std::max(pad, g4));
        out.cameraRadius = out.screenRadius;
        return finished(out);
    }
    case CameraLayout::hidden:
        out.cameraRadius = 0;
        break;
    }

    const RectD box = inset(area, pad);
    const bool boxUsable = box.w > minBox && box.h > minBox;

    // Smart vertical framing: a landscape picture in a portrait frame fills a
    // band across the frame's width and is cropped to it, instead of shrinking
    // to a thin strip.
    const double f = layout == CameraLayout::hidden ? 0.62 : 0.8;
    if (settings.smartVertical && settings.aspect == OutputAspect::vertical && settings.zoomStyle != ZoomStyle::lens
        && H > W && boxUsable && sh > 0 && sw / sh > 1.02 * std::max(f, box.w / box.h)) {
        double top = H - std::max(pad, 0.13 * H);
        double bottom = std::max(pad, 0.12 * H);
        if (isCorner(layout)) {
            const double cw = out.cameraRect->w;
            const double x = isLeft(layout) ? g4 : W - g4 - cw;
            out.cameraRect = RectD {x, top - ch, cw, ch};
            top -= pad + cornerHeight(settings.camera.size);
        } else if (layout == CameraLayout::sideBySide) {
            bottom = box.y;
            top = box.maxY();
        }
        const double band = top - bottom;
        if (band > box.w / 2) {
            const double hgt = std::min(band, std::max(box.w / f, box.w * sh / sw));
            out.screenRect = RectD {box.x, bottom + (band - hgt) / 2, box.w, hgt};
            return finished(out);
        }
    }

    if (boxUsable && sw > 0 && sh > 0) {
        const double k = std::min(box.w / sw, box.h / sh);
        const double w = sw * k;
        const double h = sh * k;
        out.screenRect = RectD {box.midX() - w / 2, box.midY() - h / 2, w, h};
    }
    return finished(out);
}

} // namespace quorbel
