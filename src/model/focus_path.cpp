#include "model/focus_path.h"

#include "model/easing.h"

#include <algorithm>
#include <cmath>

namespace quorbel {

namespace fp = focus_path;

double effectiveScale(double scale)
{
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

namespace {

double limitFocus(double v)
{
    if (std::isnan(v))
        return 0.5;
    return std::clamp(v, fp::focusMin, fp::focusMax);
}

double finiteOrHalf(double v)
{
    return std::isfinite(v) ? v : 0.5;
}

// Calls `visit(tau)` for the path times w0, w0 + step, ... not beyond w1 (each by
// adding the step to the previous time), within [lo, hi] and the sample limit.
template <typename Visit>
void forEachPathTime(double w0, double w1, double lo, double hi, Visit&& visit)
{
    if (!(w0 <= w1))
        return;
    if (w0 < lo)
        w0 = lo;
    if (w1 > hi)
        w1 = hi;
    std::size_t count = 0;
    for (double tau = w0; tau <= w1 && count < fp::maxSamples; ++count) {
        visit(tau);
        const double next = tau + fp::step;
        if (next == tau)
            break; // too far out for the step to register
        tau = next;
    }
}

double rampMargin(double ramp)
{
    return fp::takeMargin + (ramp > 0 ? std::min(ramp, fp::takeMargin) : 0.0);
}

void glidePath(const ZoomSegment& seg, const PointerData& pointer, double ramp, std::vector<CursorSample>& out)
{
    const auto& clicks = pointer.clicks;
    const double from = seg.start - fp::clickLeadIn;
    auto first = std::find_if(clicks.begin(), clicks.end(), [&](const ClickEvent& c) { return from <= c.t; });
    auto last = std::find_if(first, clicks.end(), [&](const ClickEvent& c) { return !(c.t <= seg.end); });
    if (last - first < 2)
        return;
    const double margin = rampMargin(ramp);
    const double lo = std::min(0.0, first->t) - margin;
    const double hi = std::prev(last)->t + margin;
    forEachPathTime(seg.start - ramp, seg.end + ramp, lo, hi, [&](double tau) {
        double px = first->x;
        double py = first->y;
        for (auto k = std::next(first); k != last; ++k) {
            const double s = smootherstep((tau - (k->t - fp::glideLead)) / fp::glideLead);
            px = px + s * (k->x - px);
            py = py + s * (k->y - py);
        }
        out.push_back(CursorSample {tau, px, py});
    });
}

void followPath(const ZoomSegment& seg, const PointerData& pointer, double ramp, std::vector<CursorSample>& out)
{
    const std::span<const CursorSample> track(pointer.smooth);
    if (track.empty())
        return;
    const double d = fp::deadZoneAtScale1 / std::max(effectiveScale(seg.scale), 1.0);
    const double damping = 2 * std::sqrt(fp::stiffness);
    const double first = track.front().t;
    const double last = track.back().t;
    const double margin = rampMargin(ramp);
    const double lo = std::min(0.0, first) - margin;
    const double hi = last + margin;

    bool started = false;
    double ox = 0, oy = 0, vx = 0, vy = 0;
    forEachPathTime(seg.start - ramp, seg.end + ramp, lo, hi, [&](double tau) {
        if (tau < first - PointerData::trackReach || tau > last + PointerData::trackReach)
            return;
        const PointD c = detail::lerpAt(track, tau);
        if (!started) {
            started = true;
            if (std::abs(c.x - seg.centerX) < d && std::abs(c.y - seg.centerY) < d) {
                ox = seg.centerX;
                oy = seg.centerY;
            } else {
                ox = c.x;
                oy = c.y;
            }
        }
        const double gx = std::clamp(ox, c.x - d, c.x + d);
        const double gy = std::clamp(oy, c.y - d, c.y + d);
        vx = vx + (fp::stiffness * (gx - ox) - damping * vx) * fp::step;
        vy = vy + (fp::stiffness * (gy - oy) - damping * vy) * fp::step;
        const double speed = std::hypot(vx, vy);
        if (speed > fp::maxSpeed) {
            vx *= fp::maxSpeed / speed;
            vy *= fp::maxSpeed / speed;
        }
        ox = ox + vx * fp::step;
        oy = oy + vy * fp::step;
        out.push_back(CursorSample {tau, ox, oy});
    });
}

} // namespace

ZoomSegment withFocusPath(const ZoomSegment& segment, const PointerData* pointer, double ramp)
{
    ZoomSegment copy = segment;
    copy.path.reset();
    if (!pointer || !segment.followCursor)
        return copy;
    std::vector<CursorSample> samples;
    if (pointer->raw.empty())
        glidePath(segment, *pointer, ramp, samples);
    else
        followPath(segment, *pointer, ramp, samples);
    if (!samples.empty())
        copy.path = std::move(samples);
    return copy;
}

PointD focus(const ZoomSegment& segment, double t)
{
    if (segment.path && !segment.path->empty()) {
        const std::span<const CursorSample> path(*segment.path);
        const double first = path.front().t;
        const double last = path.back().t;
        const double c = std::isnan(t) ? first : std::clamp(t, first, last);
        const PointD p = detail::lerpAt(path, c);
        return {limitFocus(p.x), limitFocus(p.y)};
    }
    return {finiteOrHalf(segment.centerX), finiteOrHalf(segment.centerY)};
}

} // namespace quorbel
