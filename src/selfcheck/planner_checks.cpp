#include "selfcheck/planner_checks.h"

#include "editor/model/editor_model.h"
#include "media/auto_zoom.h"
#include "model/edit_settings.h"
#include "model/focus_path.h"
#include "model/pointer_data.h"
#include "model/transcript.h"
#include "selfcheck/bench_output.h"
#include "selfcheck/take_document.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace quorbel::Bench {

namespace {

constexpr double kStep = 0.05;      // the measure's and the old path's sampling
constexpr double kOldRamp = 0.7;
constexpr double kFastPan = 0.06;

// "a–b, c–d" with `decimals` digits.
template <typename List>
std::string joined(const List& list, int decimals)
{
    std::string out;
    for (const auto& item : list) {
        if (!out.empty())
            out += ", ";
        out += fixed(item.start, decimals) + "\u2013" + fixed(item.end, decimals);
    }
    return out;
}

// The older design's zooms: one per click, 0.5 s before to 2.5 s after it,
// a click inside the previous zoom extending it.
std::vector<ZoomSegment> oldZooms(std::vector<ClickEvent> clicks, double length)
{
    std::stable_sort(clicks.begin(), clicks.end(), [](const ClickEvent& a, const ClickEvent& b) { return a.t < b.t; });
    std::vector<ZoomSegment> zooms;
    for (const ClickEvent& c : clicks) {
        const double start = std::max(c.t - 0.5, 0.0);
        const double end = std::min(c.t + 2.5, length);
        if (!zooms.empty() && zooms.back().end >= start) {
            zooms.back().end = end;
            continue;
        }
        ZoomSegment z;
        z.start = start;
        z.end = end;
        z.scale = 1.8;
        z.centerX = c.x;
        z.centerY = c.y;
        z.followCursor = true;
        zooms.push_back(z);
    }
    return zooms;
}

// The older follow path: the slower pointer track every 0.05 s from 0.7 s
// before the zoom to 0.7 s after it.
std::vector<CursorSample> oldPath(const ZoomSegment& zoom, const PointerData& pointer)
{
    std::vector<CursorSample> path;
    for (double t = zoom.start - kOldRamp; t <= zoom.end + kOldRamp; t += kStep)
        if (const auto p = PointerData::interpolate(pointer.follow, t))
            path.push_back({t, p->x, p->y});
    return path;
}

double stepLength(const CursorSample& a, const CursorSample& b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

void show(const std::string& name, const std::vector<ZoomSegment>& zooms)
{
    double total = 0;
    for (const ZoomSegment& z : zooms)
        total += z.end - z.start;
    say(name + ": " + std::to_string(zooms.size()) + " zooms, " + fixed(total, 0) + " s zoomed in");
    for (const ZoomSegment& z : zooms)
        say("  " + fixed(z.start, 1, 6) + "\u2013" + fixed(z.end, 1, 6) + "  " + fixed(z.scale, 2) + "\u00D7  at "
            + fixed(z.centerX, 2) + ", " + fixed(z.centerY, 2));
}

using PathOf = std::function<std::vector<CursorSample>(const ZoomSegment&)>;

void measure(const std::string& name, const std::vector<ZoomSegment>& zooms, const PathOf& pathOf,
             const PointerData& pointer)
{
    double travelled = 0, zoomed = 0;
    int counted = 0, outside = 0;
    for (ZoomSegment zoom : zooms) {
        zoom.path = pathOf(zoom);
        for (size_t i = 1; i < zoom.path->size(); ++i)
            travelled += stepLength((*zoom.path)[i - 1], (*zoom.path)[i]);
        zoomed += zoom.end - zoom.start;
        if (!(zoom.end >= zoom.start))
            continue;
        const double h = 0.5 / zoom.scale;
        for (double t = zoom.start; t <= zoom.end; t += kStep) {
            // The path's focus (clamped to 0.02 … 0.98), or the fixed centre
            // of a zoom without one; the view kept inside the screen.
            const PointD f = zoom.path->empty() ? PointD {zoom.centerX, zoom.centerY} : focus(zoom, t);
            const double cx = std::min(1 - h, std::max(h, f.x));
            const double cy = std::min(1 - h, std::max(h, f.y));
            const auto p = PointerData::interpolate(pointer.smooth, t);
            if (!p)
                continue;
            ++counted;
            if (std::abs(p->x - cx) > h || std::abs(p->y - cy) > h)
                ++outside;
        }
    }
    say(name + ": view moves " + fixed(travelled / std::max(zoomed, 0.001), 3)
        + " screen-widths per second; pointer out of view "
        + fixed(100.0 * outside / std::max(counted, 1), 1) + "% of the time");
}

} // namespace

void spotCheck(const std::filesystem::path& take)
{
    const auto [meta, settings] = readTakeDocument(Recording {take});
    const std::vector<ZoomSegment>& zooms = settings.zooms;
    const std::optional<Transcript> transcript = Transcript::read(take);
    const double length = meta.cursor.empty() ? 0 : meta.cursor.back().t;
    const auto moments = EditorModel::spotlightMoments(meta, transcript, zooms, length);
    say("spotcheck: " + std::to_string(moments.size()) + " spotlights: " + joined(moments, 2)
        + " | zooms: " + joined(zooms, 1));
}

void zoomCheck(const std::filesystem::path& take)
{
    const RecordingMeta meta = readTakeDocument(Recording {take}).meta;
    const PointerData pointer(meta);
    const double length = meta.cursor.empty() ? 1 : meta.cursor.back().t + 1;
    const std::vector<ZoomSegment> old = oldZooms(meta.clicks, length);
    const std::vector<ZoomSegment> planned = AutoZoom::plan(meta.clicks, meta.cursor, meta.typing, length);
    show("old", old);
    show("new", planned);

    const PathOf olderPath = [&](const ZoomSegment& z) { return oldPath(z, pointer); };
    const PathOf newPath = [&](const ZoomSegment& z) {
        return withFocusPath(z, &pointer, kOldRamp).path.value_or(std::vector<CursorSample> {});
    };
    measure("old zooms, old follow", old, olderPath, pointer);
    measure("new zooms, old follow", planned, olderPath, pointer);
    measure("new zooms, new follow", planned, newPath, pointer);

    double largest = 0;
    for (const ZoomSegment& z : planned)
        if (const auto path = withFocusPath(z, &pointer, kOldRamp).path)
            for (size_t i = 1; i < path->size(); ++i)
                largest = std::max(largest, stepLength((*path)[i - 1], (*path)[i]));
    say("largest step of the view: " + fixed(largest, 4) + " of the screen per 1/20 s");
    double largestOld = 0;
    for (const ZoomSegment& z : old) {
        const auto path = oldPath(z, pointer);
        for (size_t i = 1; i < path.size(); ++i)
            largestOld = std::max(largestOld, stepLength(path[i - 1], path[i]));
    }
    say("largest step with the old follow: " + fixed(largestOld, 4));

    for (const ZoomSegment& z : planned) {
        const auto path = withFocusPath(z, &pointer, kOldRamp).path;
        if (!path)
            continue;
        for (size_t i = 1; i < path->size(); ++i) {
            const CursorSample& a = (*path)[i - 1];
            const CursorSample& b = (*path)[i];
            const double d = stepLength(a, b);
            if (!(d > kFastPan))
                continue;
            const auto pa = PointerData::interpolate(pointer.smooth, a.t);
            const auto pb = PointerData::interpolate(pointer.smooth, b.t);
            const double moved = pa && pb ? std::hypot(pb->x - pa->x, pb->y - pa->y) : -1;
            say("  fast pan at " + fixed(a.t, 2) + " s: view " + fixed(d, 3) + ", pointer " + fixed(moved, 3)
                + " in that step (zoom " + fixed(z.start, 1) + "\u2013" + fixed(z.end, 1) + ")");
        }
    }

    // Made-up typing: placed at a click, then at the pointer alone.
    const std::vector<double> typing = {12.0, 12.2, 12.5, 12.7, 13.1, 13.4, 13.8, 20.0, 20.3};
    show("typing test", AutoZoom::plan({{10, 0.3, 0.6}}, {}, typing, 30));
    show("typing only", AutoZoom::plan({}, {{0, 0.7, 0.2}}, typing, 30));
}

} // namespace quorbel::Bench
