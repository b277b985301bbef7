#include "model/zoom_state.h"

#include "model/easing.h"
#include "model/focus_path.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorbel {

namespace {

constexpr std::size_t inlineSegments = 64;

template <typename At>
ZoomState evaluate(double t, std::size_t n, At&& at, double r)
{
    // Neighbours close enough to be bridged: the bridge eases from one zoom to
    // the next without going out in between.
    for (std::size_t i = 1; i < n; ++i) {
        const ZoomSegment& prev = at(i - 1);
        const ZoomSegment& next = at(i);
        const double gap = next.start - prev.end;
        if (!(gap <= 2 * r))
            continue;
        // Halves first: the same value as (a + b) / 2, without overflow.
        const double mid = prev.end / 2 + next.start / 2;
        const double b0 = std::max(prev.start, std::min(prev.end, mid - r / 2));
        const double b1 = std::min(next.end, std::max(next.start, mid + r / 2));
        if (t > b0 && t < b1 && b1 > b0) {
            const double s = smootherstep((t - b0) / (b1 - b0));
            const double lp = std::log(effectiveScale(prev.scale));
            const double ln = std::log(effectiveScale(next.scale));
            const PointD pf = focus(prev, t);
            const PointD nf = focus(next, t);
            return {std::exp(lp + (ln - lp) * s), pf.x + (nf.x - pf.x) * s, pf.y + (nf.y - pf.y) * s, 1};
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const ZoomSegment& seg = at(i);
        if (!(seg.start <= t && t <= seg.end))
            continue;
        const bool closeBefore = i > 0 && seg.start - at(i - 1).end <= 2 * r;
        const bool closeAfter = i + 1 < n && at(i + 1).start - seg.end <= 2 * r;
        const double q = std::min((seg.end - seg.start) / 2, r);
        double p = 1;
        if (q > 0) {
            if (!closeBefore && t < seg.start + q)
                p = (t - seg.start) / q;
            if (!closeAfter && t > seg.end - q)
                p = std::min(p, (seg.end - t) / q);
        }
        const double s = smootherstep(p);
        const PointD f = focus(seg, t);
        return {std::exp(std::log(std::max(effectiveScale(seg.scale), 1.0)) * s), f.x, f.y, s};
    }
    return {};
}

bool usable(const ZoomSegment& z)
{
    return std::isfinite(z.start) && std::isfinite(z.end);
}

} // namespace

ZoomState zoomState(double t, std::span<const ZoomSegment> zooms, double ramp)
{
    const double r = ramp >= minZoomRamp ? ramp : minZoomRamp; // NaN too
    const std::size_t n = zooms.size();

    bool plain = true; // every segment usable and the list in order
    for (std::size_t i = 0; i < n && plain; ++i)
        plain = usable(zooms[i]) && (i == 0 || !(zooms[i].start < zooms[i - 1].start));
    if (plain)
        return evaluate(t, n, [&](std::size_t i) -> const ZoomSegment& { return zooms[i]; }, r);

    // Work on pointers to the usable segments, sorted by start (stable).
    const ZoomSegment* inlineBuf[inlineSegments];
    std::vector<const ZoomSegment*> heapBuf;
    const ZoomSegment** order = inlineBuf;
    if (n > inlineSegments) {
        heapBuf.resize(n);
        order = heapBuf.data();
    }
    std::size_t m = 0;
    for (const ZoomSegment& z : zooms)
        if (usable(z))
            order[m++] = &z;
    const auto byStart = [](const ZoomSegment* a, const ZoomSegment* b) { return a->start < b->start; };
    if (m <= inlineSegments) {
        // Insertion sort: stable, in place, no buffer.
        for (std::size_t i = 1; i < m; ++i) {
            const ZoomSegment* v = order[i];
            std::size_t j = i;
            for (; j > 0 && byStart(v, order[j - 1]); --j)
                order[j] = order[j - 1];
            order[j] = v;
        }
    } else {
        std::stable_sort(order, order + m, byStart);
    }
    return evaluate(t, m, [&](std::size_t i) -> const ZoomSegment& { return *order[i]; }, r);
}

} // namespace quorbel
