#include "model/time_map.h"

#include "model/edit_settings.h"

#include <algorithm>
#include <cmath>

namespace quorbel {

Span trimmedSpan(const EditSettings& settings, double d)
{
    if (!std::isfinite(d))
        return {};
    const double trimStart = std::isnan(settings.trimStart) ? 0.0 : settings.trimStart;
    double start = std::min(trimStart, d);
    if (start < 0)
        start = 0;
    const double trimEnd = settings.trimEnd && !std::isnan(*settings.trimEnd) ? *settings.trimEnd : d;
    double end = std::min(d, trimEnd);
    if (end < start)
        end = start;
    return {start, end};
}

std::vector<Span> keptSpans(const EditSettings& settings, double d)
{
    if (!std::isfinite(d))
        return {};
    const auto [start, end] = trimmedSpan(settings, d);

    std::vector<Span> cuts;
    cuts.reserve(settings.cuts.size());
    for (const CutRange& c : settings.cuts)
        if (!std::isnan(c.start) && !std::isnan(c.end) && c.end >= c.start)
            cuts.push_back(Span {c.start, c.end});
    std::stable_sort(cuts.begin(), cuts.end(), [](const Span& a, const Span& b) { return a.start < b.start; });

    // One sweep: the cuts come in the order of their starts, so every piece
    // but the last ends at or before the start of the cut at hand (it was
    // cut off there by an earlier one) and only the last can meet it.
    std::vector<Span> spans {Span {start, end}};
    for (const Span& cut : cuts) {
        if (spans.empty())
            break;
        const Span s = spans.back();
        if (s.start >= cut.end || cut.start >= s.end)
            continue;
        spans.pop_back();
        if (cut.start > s.start)
            spans.push_back(Span {s.start, cut.start});
        if (s.end > cut.end)
            spans.push_back(Span {cut.end, s.end});
    }
    std::erase_if(spans, [](const Span& s) { return !(s.end - s.start > minKeptSpan); });
    return spans;
}

TimeMap::TimeMap(std::vector<Span> spans) : spans_(std::move(spans))
{
    outStart_.reserve(spans_.size());
    outEnd_.reserve(spans_.size());
    double a = 0;
    for (const Span& s : spans_) {
        const double e = a + (s.end - s.start);
        if (!outEnd_.empty() && !(e >= outEnd_.back()))
            sortedEnds_ = false;
        outStart_.push_back(a);
        outEnd_.push_back(e);
        a = e;
    }
}

double TimeMap::source(double t) const
{
    if (spans_.empty())
        return t;
    std::size_t i = 0;
    const std::size_t n = spans_.size();
    if (sortedEnds_) {
        // First span whose output end lies after t.
        i = static_cast<std::size_t>(std::upper_bound(outEnd_.begin(), outEnd_.end(), t) - outEnd_.begin());
    } else {
        while (i < n && !(t < outEnd_[i]))
            ++i;
    }
    if (i == n)
        return spans_.back().end;
    return spans_[i].start + std::max(0.0, t - outStart_[i]);
}

double outputTime(const std::vector<Span>& spans, double t)
{
    double sum = 0;
    for (const Span& sp : spans) {
        if (sp.start > t)
            return sum;
        if (sp.end >= t)
            return sum + (t - sp.start);
        sum += sp.end - sp.start;
    }
    return sum;
}

} // namespace quorbel
