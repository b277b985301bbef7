#include "media/auto_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <tuple>

namespace quorbel::AutoLayout {

namespace {

constexpr double kShortestStretch = 3;
constexpr double kBin = 0.25;
constexpr double kSpeechMargin = 0.15;
constexpr double kEdgeBand = 0.035;
constexpr double kEventTail = 0.5;       // events this close to the end are not counted
constexpr double kActionWindow = 1.5;
constexpr int kManyActions = 2;
constexpr double kNearWindow = 1;        // typing, pointer travel and screen change
constexpr double kTravel = 0.08;
constexpr double kBusy = 0.012;
constexpr double kLongCamera = 18;
constexpr int64_t kCameraPiece = 48;
constexpr int64_t kSplitPiece = 60;
constexpr int64_t kRemainder = 10;
constexpr double kBoundaryMove = 0.8;
constexpr double kBoundaryRoom = 1;
constexpr double kBoundaryStep = 0.05;
constexpr double kShortestPiece = 1;
constexpr double kTouching = 0.1;

int raw(Shot s) { return static_cast<int>(s); }

bool isShort(Shot shot, int64_t count)
{
    const double seconds = static_cast<double>(count) * kBin;
    return shot == Shot::camera || shot == Shot::split ? seconds < 2.5 : seconds < 2;
}

} // namespace

std::vector<Run> merged(const std::vector<Run>& runs)
{
    std::vector<Run> out;
    for (const Run& r : runs) {
        if (!out.empty() && out.back().shot == r.shot)
            out.back().count += r.count;
        else
            out.push_back(r);
    }
    return out;
}

namespace {

// Stretches [lo, hi] to ask whether any covers a time: sorted by their starts
// once, with the largest end so far beside each, so one bisection answers.
class Stretches {
public:
    // Each stretch widened by `margin` on both sides.
    template <typename T>
    Stretches(const std::vector<T>& items, double margin)
    {
        std::vector<std::pair<double, double>> pairs;
        pairs.reserve(items.size());
        for (const T& s : items)
            pairs.emplace_back(s.start - margin, s.end + margin);
        std::sort(pairs.begin(), pairs.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        lo_.reserve(pairs.size());
        reach_.reserve(pairs.size());
        double reach = -INFINITY;
        for (const auto& [lo, hi] : pairs) {
            reach = std::max(reach, hi);
            lo_.push_back(lo);
            reach_.push_back(reach);
        }
    }

    // Some stretch has lo ≤ t and t ≤ hi (or t < hi when `openEnd`).
    bool covers(double t, bool openEnd) const
    {
        const auto it = std::upper_bound(lo_.begin(), lo_.end(), t);
        if (it == lo_.begin())
            return false;
        const double reach = reach_[static_cast<size_t>(it - lo_.begin()) - 1];
        return openEnd ? t < reach : t <= reach;
    }

private:
    std::vector<double> lo_;
    std::vector<double> reach_;
};

} // namespace

// The runs are a linked list and the short ones an ordered set, so a take of
// many runs folds in n log n rather than n².
std::vector<Run> folded(const std::vector<Run>& runs)
{
    struct Node {
        Run run;
        int64_t firstBin = 0; // keeps the list order among equals
        int prev = -1, next = -1;
    };
    std::vector<Node> nodes;
    int64_t bin = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        nodes.push_back({runs[i], bin, static_cast<int>(i) - 1,
                         i + 1 < runs.size() ? static_cast<int>(i) + 1 : -1});
        bin += runs[i].count;
    }
    using Key = std::tuple<int64_t, int64_t, int>; // count, first bin, node
    std::set<Key> shortRuns;
    auto key = [&](int n) { return Key {nodes[n].run.count, nodes[n].firstBin, n}; };
    auto forget = [&](int n) { shortRuns.erase(key(n)); };
    auto note = [&](int n) {
        if (isShort(nodes[n].run.shot, nodes[n].run.count))
            shortRuns.insert(key(n));
    };
    auto unlink = [&](int n) {
        const Node& node = nodes[n];
        if (node.prev >= 0)
            nodes[node.prev].next = node.next;
        if (node.next >= 0)
            nodes[node.next].prev = node.prev;
    };
    for (int n = 0; n < static_cast<int>(nodes.size()); ++n)
        note(n);
    size_t alive = nodes.size();
    int head = nodes.empty() ? -1 : 0;

    while (alive >= 2 && !shortRuns.empty()) {
        const int r = std::get<2>(*shortRuns.begin());
        const Node node = nodes[r];
        int to;
        if (node.prev < 0)
            to = node.next;
        else if (node.next < 0)
            to = node.prev;
        else {
            const int before = std::abs(raw(nodes[node.prev].run.shot) - raw(node.run.shot));
            const int after = std::abs(raw(nodes[node.next].run.shot) - raw(node.run.shot));
            if (before != after)
                to = before < after ? node.prev : node.next;
            else
                to = nodes[node.next].run.count > nodes[node.prev].run.count ? node.next : node.prev;
        }
        forget(r);
        forget(to);
        nodes[to].run.count += node.run.count;
        if (to == node.next)
            nodes[to].firstBin = node.firstBin;
        unlink(r);
        if (head == r)
            head = node.next;
        --alive;
        note(to);
        // The runs on either side of the one removed now meet.
        if (node.prev >= 0 && node.next >= 0 && nodes[node.prev].run.shot == nodes[node.next].run.shot) {
            forget(node.prev);
            forget(node.next);
            nodes[node.prev].run.count += nodes[node.next].run.count;
            unlink(node.next);
            --alive;
            note(node.prev);
        }
    }
    std::vector<Run> out;
    for (int n = head; n >= 0; n = nodes[n].next)
        out.push_back(nodes[n].run);
    return out;
}

std::vector<Run> brokenUp(const std::vector<Run>& runs)
{
    std::vector<Run> out;
    for (const Run& r : runs) {
        if (r.shot != Shot::camera || !(static_cast<double>(r.count) * kBin > kLongCamera)) {
            out.push_back(r);
            continue;
        }
        int64_t left = r.count;
        Shot shot = Shot::camera;
        while (left > 0) {
            int64_t piece = shot == Shot::camera ? kCameraPiece : kSplitPiece;
            if (left - piece < kRemainder)
                piece = left;
            out.push_back({shot, piece});
            left -= piece;
            shot = shot == Shot::camera ? Shot::split : Shot::camera;
        }
    }
    return merged(out);
}

namespace {

std::optional<SectionKind> sectionKind(Shot shot)
{
    switch (shot) {
    case Shot::camera:
        return SectionKind::cameraOnly;
    case Shot::split:
        return SectionKind::split;
    case Shot::screen:
        return SectionKind::screenOnly;
    case Shot::bubble:
        break;
    }
    return std::nullopt;
}

template <typename T>
bool inTimeOrder(const std::vector<T>& list)
{
    return std::is_sorted(list.begin(), list.end(), [](const T& a, const T& b) { return a.t < b.t; });
}

} // namespace

std::optional<Shot> shotFromRaw(int value)
{
    if (value < 0 || value > 3)
        return std::nullopt;
    return static_cast<Shot>(value);
}

Input inputFor(const RecordingMeta& meta, const EditSettings& settings, double duration, std::vector<Span> speech,
               std::optional<ScreenActivity> activity)
{
    const Span stretch = trimmedSpan(settings, duration);
    Input input;
    input.start = stretch.start;
    input.end = stretch.end;
    input.speech = std::move(speech);
    input.clicks = meta.clicks;
    for (const KeyPress& k : meta.keys)
        input.keys.push_back(k.t);
    input.typing = meta.typing;
    input.cursor = meta.cursor;
    input.zooms = settings.zooms;
    input.activity = std::move(activity);
    return input;
}

int count(const std::vector<double>& times, double from, double to)
{
    const auto first = std::lower_bound(times.begin(), times.end(), from);
    const auto last = std::upper_bound(first, times.end(), to);
    return static_cast<int>(last - first);
}

double pathLength(const std::vector<CursorSample>& cursor, double from, double to)
{
    auto i = std::lower_bound(cursor.begin(), cursor.end(), from,
                              [](const CursorSample& s, double v) { return s.t < v; });
    double length = 0;
    for (; i != cursor.end() && i + 1 != cursor.end() && (i + 1)->t <= to; ++i) {
        const double dx = (i + 1)->x - i->x;
        const double dy = (i + 1)->y - i->y;
        length += std::sqrt(dx * dx + dy * dy);
    }
    return length;
}

std::vector<LayoutSection> plan(const Input& in)
{
    if (!std::isfinite(in.start) || !std::isfinite(in.end) || in.end - in.start < kShortestStretch)
        return {};
    const auto bins = static_cast<int64_t>(std::ceil((in.end - in.start) * 4));
    auto centre = [&](int64_t j) { return in.start + (static_cast<double>(j) + 0.5) * kBin; };

    const Stretches talking(in.speech, kSpeechMargin);
    const Stretches spoken(in.speech, 0);
    const Stretches zoomed(in.zooms, 0);

    const double lastCounted = in.end - kEventTail;
    auto counted = [&](double t) { return in.start <= t && t <= lastCounted; };
    std::vector<double> actions;
    for (const ClickEvent& c : in.clicks)
        if (c.y > kEdgeBand && c.y < 1 - kEdgeBand && counted(c.t))
            actions.push_back(c.t);
    for (double t : in.keys)
        if (counted(t))
            actions.push_back(t);
    std::sort(actions.begin(), actions.end());
    std::vector<double> typing;
    for (double t : in.typing)
        if (counted(t))
            typing.push_back(t);
    std::sort(typing.begin(), typing.end());

    std::vector<CursorSample> sortedCursor;
    const bool cursorInOrder = inTimeOrder(in.cursor);
    if (!cursorInOrder) {
        sortedCursor = in.cursor;
        std::stable_sort(sortedCursor.begin(), sortedCursor.end(),
                         [](const CursorSample& a, const CursorSample& b) { return a.t < b.t; });
    }
    const std::vector<CursorSample>& cursor = cursorInOrder ? in.cursor : sortedCursor;

    // The first and the last thing the user did (zoom times are not limited
    // to the stretch).
    double firstEvent = INFINITY;
    double lastEvent = -INFINITY;
    for (const auto* list : {&actions, &typing})
        if (!list->empty()) {
            firstEvent = std::min(firstEvent, list->front());
            lastEvent = std::max(lastEvent, list->back());
        }
    for (const ZoomSegment& z : in.zooms) {
        firstEvent = std::min(firstEvent, z.start);
        lastEvent = std::max(lastEvent, z.end);
    }
    if (firstEvent == INFINITY)
        firstEvent = in.end;
    if (lastEvent == -INFINITY)
        lastEvent = in.start;

    // One shot per bin; nothing yet for a bin left undecided.
    std::vector<std::optional<Shot>> shots(static_cast<size_t>(bins));
    for (int64_t j = 0; j < bins; ++j) {
        const double c = centre(j);
        const bool talks = talking.covers(c, false);
        const int a = count(actions, c - kActionWindow, c + kActionWindow);
        std::optional<Shot>& shot = shots[static_cast<size_t>(j)];
        if (count(typing, c - kNearWindow, c + kNearWindow) > 0)
            shot = Shot::screen;
        else if (a > kManyActions)
            shot = talks ? Shot::bubble : Shot::screen;
        else if (a > 0 || zoomed.covers(c, true))
            shot = Shot::bubble;
        else if (!talks)
            shot = std::nullopt;
        else if ((in.activity && in.activity->maxChange(c - kNearWindow, c + kNearWindow) > kBusy)
                 || pathLength(cursor, c - kNearWindow, c + kNearWindow) > kTravel
                 || (firstEvent < c && c < lastEvent))
            shot = Shot::split;
        else
            shot = Shot::camera;
    }

    // Undecided bins take the shot before them; leading ones the first decided.
    Shot fill = Shot::bubble;
    for (const auto& s : shots)
        if (s) {
            fill = *s;
            break;
        }
    std::vector<Run> runs;
    for (const auto& s : shots) {
        if (s)
            fill = *s;
        if (!runs.empty() && runs.back().shot == fill)
            runs.back().count += 1;
        else
            runs.push_back({fill, 1});
    }
    runs = brokenUp(folded(runs));

    const size_t runCount = runs.size();
    std::vector<double> b(runCount + 1);
    b[0] = in.start;
    int64_t before = 0;
    for (size_t k = 1; k < runCount; ++k) {
        before += runs[k - 1].count;
        b[k] = in.start + kBin * static_cast<double>(before);
    }
    b[runCount] = in.end;

    // Boundaries moved off speech, to the silent moment nearest to them.
    for (size_t k = 1; k < runCount; ++k) {
        const double lo = std::max(b[k - 1] + kBoundaryRoom, b[k] - kBoundaryMove);
        const double hi = std::min(b[k] + kBoundaryMove, b[k + 1] - kBoundaryRoom);
        if (!(hi > lo))
            continue;
        std::optional<double> best;
        for (double c = lo; c <= hi; c += kBoundaryStep)
            if (!spoken.covers(c, false) && (!best || std::abs(c - b[k]) < std::abs(*best - b[k])))
                best = c;
        if (best)
            b[k] = *best;
    }

    std::vector<LayoutSection> sections;
    for (size_t k = 0; k < runCount; ++k) {
        const auto kind = sectionKind(runs[k].shot);
        if (!kind)
            continue;
        LayoutSection s;
        s.start = b[k];
        s.end = b[k + 1];
        s.kind = *kind;
        s.isAuto = true;
        sections.push_back(s);
    }
    return sections;
}

std::vector<LayoutSection> merge(const std::vector<LayoutSection>& automatic,
                                 const std::vector<LayoutSection>& current)
{
    std::vector<LayoutSection> user;
    for (const LayoutSection& s : current)
        if (!s.isAuto)
            user.push_back(s);
    std::vector<LayoutSection> out = user;
    for (const LayoutSection& a : automatic) {
        std::vector<Span> pieces {{a.start, a.end}};
        for (const LayoutSection& u : user) {
            std::vector<Span> next;
            for (const Span& p : pieces) {
                if (u.end > p.start && u.start < p.end) {
                    if (u.start - p.start >= kShortestPiece)
                        next.push_back({p.start, u.start});
                    if (p.end - u.end >= kShortestPiece)
                        next.push_back({u.end, p.end});
                } else {
                    next.push_back(p);
                }
            }
            pieces = std::move(next);
        }
        for (const Span& p : pieces) {
            const bool touches = std::any_of(user.begin(), user.end(), [&](const LayoutSection& u) {
                return u.kind == a.kind
                    && (std::abs(u.end - p.start) < kTouching || std::abs(u.start - p.end) < kTouching);
            });
            if (touches)
                continue;
            LayoutSection s;
            s.start = p.start;
            s.end = p.end;
            s.kind = a.kind;
            s.isAuto = true;
            out.push_back(s);
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const LayoutSection& x, const LayoutSection& y) { return x.start < y.start; });
    return out;
}

} // namespace quorbel::AutoLayout
