#include "model/focus_path.h"

#include "model/easing.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

template <typename Out>
void glidePath(const ZoomSegment& seg, const PointerData& pointer, double ramp, Out& out)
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
        out(CursorSample {tau, px, py});
    });
}

template <typename Out>
void followPath(const ZoomSegment& seg, const PointerData& pointer, double ramp, Out& out)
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
        out(CursorSample {tau, ox, oy});
    });
}

// Keeps every `stride`-th sample of a path and always its last, so a thinned
// path still spans the same times.
struct KeepSamples {
    std::vector<CursorSample>& out;
    std::size_t stride = 1;
    std::size_t index = 0;
    std::optional<CursorSample> skipped; // the latest sample not kept

    void operator()(const CursorSample& s)
    {
        if (index++ % stride == 0) {
            out.push_back(s);
            skipped.reset();
        } else {
            skipped = s;
        }
    }
    void finish()
    {
        if (skipped)
            out.push_back(*skipped);
    }
};

struct CountSamples {
    std::size_t count = 0;
    void operator()(const CursorSample&) { ++count; }
};

template <typename Out>
void makePath(const ZoomSegment& segment, const PointerData& pointer, double ramp, Out& out)
{
    if (pointer.raw.empty())
        glidePath(segment, pointer, ramp, out);
    else
        followPath(segment, pointer, ramp, out);
}

} // namespace

std::size_t focusPathLength(const ZoomSegment& segment, const PointerData* pointer, double ramp)
{
    if (!pointer || !segment.followCursor)
        return 0;
    CountSamples count;
    makePath(segment, *pointer, ramp, count);
    return count.count;
}

std::size_t focusPathStride(std::size_t total)
{
    // Over the budget every path keeps one sample in `stride`: coarser, but
    // still following the same spring, and within a known amount of memory.
    return total > fp::maxTotalSamples ? (total + fp::maxTotalSamples - 1) / fp::maxTotalSamples : 1;
}

ZoomSegment withFocusPath(const ZoomSegment& segment, const PointerData* pointer, double ramp, std::size_t stride)
{
    ZoomSegment copy = segment;
    copy.path.reset();
    if (!pointer || !segment.followCursor)
        return copy;
    std::vector<CursorSample> samples;
    KeepSamples keep {samples, std::max<std::size_t>(stride, 1), 0, std::nullopt};
    makePath(segment, *pointer, ramp, keep);
    keep.finish();
    if (!samples.empty())
        copy.path = std::move(samples);
    return copy;
}

ZoomSegment withFocusPath(const ZoomSegment& segment, const PointerData* pointer, double ramp)
{
    return withFocusPath(segment, pointer, ramp, 1);
}

std::vector<ZoomSegment> withFocusPaths(const std::vector<ZoomSegment>& segments, const PointerData* pointer,
                                        double ramp)
{
    std::size_t total = 0;
    for (const ZoomSegment& z : segments)
        total += focusPathLength(z, pointer, ramp);
    const std::size_t stride = focusPathStride(total);
    std::vector<ZoomSegment> out;
    out.reserve(segments.size());
    for (const ZoomSegment& z : segments)
        out.push_back(withFocusPath(z, pointer, ramp, stride));
    return out;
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
