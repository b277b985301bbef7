#include "media/screen_crop.h"

#include "model/easing.h"

#include <algorithm>
#include <cmath>

namespace quorbel {

namespace {

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

} // namespace

RectD screenCrop(SizeD sourceSize, RectD rect, const ZoomState& zoom, std::optional<PointD> pan)
{
    const double W = finiteOr(sourceSize.w, 0);
    const double H = finiteOr(sourceSize.h, 0);
    // A damaged state counts as no zoom at the point of use.
    const double k = std::isfinite(zoom.scale) && zoom.scale > 1 ? zoom.scale : 1.0;
    const double amount = unitClamp(zoom.presence);
    const PointD focus {finiteOr(zoom.x, 0.5), finiteOr(zoom.y, 0.5)};
    if (pan && !(std::isfinite(pan->x) && std::isfinite(pan->y)))
        pan.reset();

    double w = 0, h = 0;
    PointD c = focus;
    const bool sized = W > 0 && H > 0 && rect.w > 0 && rect.h > 0;
    const double A = sized ? rect.w / rect.h : 0;
    if (sized && (W / H) * 0.98 > A) {
        h = H / k;
        w = std::min(A * h, W);
        const PointD p0 = pan ? *pan : focus;
        c = {p0.x + amount * (focus.x - p0.x), p0.y + amount * (focus.y - p0.y)};
    } else {
        w = W / k;
        h = H / k;
    }
    double x = W * c.x - w / 2;
    double y = H * (1 - c.y) - h / 2;
    x = std::max(x, 0.0);
    if (x > W - w)
        x = W - w;
    y = std::max(y, 0.0);
    if (y > H - h)
        y = H - h;
    return {x, y, w, h};
}

} // namespace quorbel
