#include "media/auto_zoom.h"

#include <algorithm>
#include <cmath>

namespace quorbel::AutoZoom {

namespace {

constexpr double kEdgeBand = 0.035;       // clicks this close to the top or bottom edge are ignored
constexpr double kDoubleClickTime = 0.4;  // a second click this soon …
constexpr double kDoubleClickPlace = 0.01; // … and this close counts once
constexpr double kTypingGap = 1.2;
constexpr size_t kTypingKeys = 4;
constexpr double kClickSearch = 20;       // how far back a typing burst looks for its click
constexpr double kClusterGap = 3.5;
constexpr double kMargin = 0.3;
constexpr double kMinScale = 1.4;
constexpr double kMaxScale = 1.8;
constexpr double kLoneClickGap = 1.2;
constexpr double kLeadIn = 0.6;
constexpr double kTail = 1.6;
constexpr double kHold = 5;
constexpr double kShortest = 1.0;

struct Event {
    double t = 0;
    double end = 0;
    double x = 0;
    double y = 0;
    bool typing = false;
};

struct Bounds {
    double minX = 0, maxX = 0, minY = 0, maxY = 0;

    void add(const Event& e)
    {
        minX = std::min(minX, e.x);
        maxX = std::max(maxX, e.x);
        minY = std::min(minY, e.y);
        maxY = std::max(maxY, e.y);
    }
    // The magnification that still shows every event with a margin.
    double fit() const { return 1.0 / std::max(maxX - minX + kMargin, maxY - minY + kMargin); }
};

Bounds boundsOf(const Event& e) { return {e.x, e.x, e.y, e.y}; }

bool inBand(double y) { return y > kEdgeBand && y < 1 - kEdgeBand; }

template <typename T>
bool sortedByTime(const std::vector<T>& list)
{
    return std::is_sorted(list.begin(), list.end(), [](const T& a, const T& b) { return a.t < b.t; });
}

std::vector<Event> clickEvents(const std::vector<ClickEvent>& clicks)
{
    std::vector<ClickEvent> sorted = clicks;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ClickEvent& a, const ClickEvent& b) { return a.t < b.t; });
    std::vector<Event> events;
    for (const ClickEvent& c : sorted) {
        if (!inBand(c.y))
            continue;
        if (!events.empty()) {
            const Event& last = events.back();
            if (c.t - last.t < kDoubleClickTime && std::abs(c.x - last.x) < kDoubleClickPlace
                && std::abs(c.y - last.y) < kDoubleClickPlace)
                continue;
        }
        events.push_back({c.t, c.t, c.x, c.y, false});
    }
    return events;
}

// Searching backwards from the end of a list for the first element at or
// before `s` that also passes `accept`. On a list in time order the search
// starts at the last element at or before `s` (found by bisection) and stops
// as soon as `tooOld` holds, since every earlier element is older still; any
// other list is walked whole, from its end.
template <typename T, typename Accept, typename TooOld>
const T* lastAtOrBefore(const std::vector<T>& list, bool sorted, double s, Accept accept, TooOld tooOld)
{
    if (sorted) {
        auto it = std::upper_bound(list.begin(), list.end(), s, [](double v, const T& e) { return v < e.t; });
        while (it != list.begin()) {
            --it;
            if (tooOld(*it))
                return nullptr;
            if (accept(*it))
                return &*it;
        }
        return nullptr;
    }
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->t <= s && !tooOld(*it) && accept(*it))
            return &*it;
    return nullptr;
}

std::vector<Event> typingEvents(const std::vector<double>& keys, const std::vector<ClickEvent>& clicks,
                                const std::vector<CursorSample>& cursor, bool cursorSorted)
{
    std::vector<double> times = keys;
    std::sort(times.begin(), times.end());
    const bool clicksSorted = sortedByTime(clicks);
    std::vector<Event> events;
    size_t i = 0;
    while (i < times.size()) {
        size_t j = i + 1;
        while (j < times.size() && times[j] - times[j - 1] <= kTypingGap)
            ++j;
        const double s = times[i];
        const double e = times[j - 1];
        const size_t keyCount = j - i;
        i = j;
        if (keyCount < kTypingKeys)
            continue;
        const ClickEvent* click = lastAtOrBefore(
            clicks, clicksSorted, s, [](const ClickEvent& c) { return inBand(c.y); },
            [s](const ClickEvent& c) { return !(s - c.t < kClickSearch); });
        if (click) {
            events.push_back({s, e, click->x, click->y, true});
            continue;
        }
        const CursorSample* sample = lastAtOrBefore(
            cursor, cursorSorted, s, [](const CursorSample&) { return true; },
            [](const CursorSample&) { return false; });
        if (sample)
            events.push_back({s, e, sample->x, sample->y, true});
    }
    return events;
}

struct Cluster {
    size_t first = 0; // index of its first event
    size_t count = 0;
    Bounds bounds;
    double lastEnd = 0; // `end` of the event added last
};

} // namespace

std::vector<ZoomSegment> plan(const std::vector<ClickEvent>& clicks, const std::vector<CursorSample>& cursor,
                              const std::vector<double>& typing, double duration)
{
    const bool cursorSorted = sortedByTime(cursor);
    std::vector<Event> events = clickEvents(clicks);
    const std::vector<Event> typed = typingEvents(typing, clicks, cursor, cursorSorted);
    events.insert(events.end(), typed.begin(), typed.end());
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.t < b.t; });

    // Clusters are runs of neighbouring events: an event joins the last one
    // while it comes soon enough and the zoom still fits them all.
    std::vector<Cluster> clusters;
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        if (!clusters.empty()) {
            Cluster& last = clusters.back();
            Bounds grown = last.bounds;
            grown.add(e);
            if (e.t - last.lastEnd <= kClusterGap && grown.fit() >= kMinScale) {
                last.count += 1;
                last.bounds = grown;
                last.lastEnd = e.end;
                continue;
            }
        }
        clusters.push_back({i, 1, boundsOf(e), e.end});
    }

    std::vector<ZoomSegment> segments;
    for (size_t k = 0; k < clusters.size(); ++k) {
        const Cluster& cluster = clusters[k];
        const Event& head = events[cluster.first];
        // A lone click right before a click elsewhere is passed by.
        if (cluster.count == 1 && !head.typing && k + 1 < clusters.size()
            && events[clusters[k + 1].first].t - head.t <= kLoneClickGap)
            continue;

        const Bounds& b = cluster.bounds;
        const double scale = std::max(std::min(b.fit(), kMaxScale), kMinScale);
        const double cx = (b.minX + b.maxX) / 2;
        const double cy = (b.minY + b.maxY) / 2;
        double lastEnd = head.end;
        for (size_t i = cluster.first; i < cluster.first + cluster.count; ++i)
            lastEnd = std::max(lastEnd, events[i].end);
        const double tail = std::min(lastEnd + kTail, duration);

        // Hold while the pointer stays in the zoomed view, up to 5 s past the
        // tail. Samples at or before the tail are passed over: on a track in
        // time order they are the ones before its first sample past the tail.
        double end = tail;
        const double q = 0.5 / scale;
        const size_t from = cursorSorted
            ? static_cast<size_t>(std::upper_bound(cursor.begin(), cursor.end(), tail,
                                                   [](double v, const CursorSample& s) { return v < s.t; })
                                  - cursor.begin())
            : 0;
        for (size_t i = from; i < cursor.size(); ++i) {
            const CursorSample& s = cursor[i];
            if (s.t <= tail)
                continue;
            if (s.t > tail + kHold)
                break;
            if (std::abs(s.x - cx) >= q || std::abs(s.y - cy) >= q)
                break;
            end = s.t;
        }

        double start = std::max(head.t - kLeadIn, 0.0);
        if (!segments.empty())
            start = std::max(start, segments.back().end);
        end = std::min(end, duration);
        if (end - start >= kShortest) {
            ZoomSegment z;
            z.start = start;
            z.end = end;
            z.scale = scale;
            z.centerX = cx;
            z.centerY = cy;
            z.followCursor = true;
            segments.push_back(std::move(z));
        }
    }
    return segments;
}

} // namespace quorbel::AutoZoom
