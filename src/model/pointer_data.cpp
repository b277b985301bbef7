#include "model/pointer_data.h"

#include <algorithm>
#include <cmath>

namespace quorbel {

namespace {

bool finiteSample(double t, double x, double y)
{
    return std::isfinite(t) && std::isfinite(x) && std::isfinite(y);
}

template <typename T>
std::vector<T> sortedFinite(const std::vector<T>& in)
{
    std::vector<T> out;
    out.reserve(in.size());
    for (const T& s : in)
        if (finiteSample(s.t, s.x, s.y))
            out.push_back(s);
    const auto byTime = [](const T& a, const T& b) { return a.t < b.t; };
    // Logs are nearly always in order already; the check spares the sort's buffer.
    if (!std::is_sorted(out.begin(), out.end(), byTime))
        std::stable_sort(out.begin(), out.end(), byTime);
    return out;
}

} // namespace

PointerData::PointerData(const RecordingMeta& meta)
    : clicks(sortedFinite(meta.clicks))
    , raw(sortedFinite(meta.cursor))
    , drawsCursor(meta.cursorHidden && !raw.empty())
{
    std::vector<double> scratch; // shared by the three tracks: a long take's log is large
    smooth = smoothed(raw, smoothTau, scratch);
    follow = smoothed(raw, followTau, scratch);
    pan = smoothed(raw, panTau, scratch);

    std::vector<KeyPress> presses;
    presses.reserve(meta.keys.size());
    for (const KeyPress& k : meta.keys)
        if (std::isfinite(k.t))
            presses.push_back(k);
    std::stable_sort(presses.begin(), presses.end(),
                     [](const KeyPress& a, const KeyPress& b) { return a.t < b.t; });
    keys = badges(presses);
}

std::vector<CursorSample> PointerData::smoothed(const std::vector<CursorSample>& track, double tau)
{
    std::vector<double> scratch;
    return smoothed(track, tau, scratch);
}

std::vector<CursorSample> PointerData::smoothed(const std::vector<CursorSample>& track, double tau,
                                                std::vector<double>& gain)
{
    const std::size_t n = track.size();
    if (n < 3)
        return track;
    // gain[i] = 1 − e^(−dt/τ) for the gap between samples i − 1 and i. Both
    // passes use the same gaps, so each exponential is computed once; a gap
    // equal to the previous one reuses its value.
    gain.resize(n);
    double lastDt = -1, lastGain = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const double dt = std::max(track[i].t - track[i - 1].t, 0.001);
        if (dt != lastDt) {
            lastDt = dt;
            lastGain = 1 - std::exp(-dt / tau);
        }
        gain[i] = lastGain;
    }
    std::vector<CursorSample> out(track);
    // Forward pass, in place: out[i] holds f_i.
    for (std::size_t i = 1; i < n; ++i) {
        const double a = gain[i];
        out[i].x = out[i - 1].x + a * (track[i].x - out[i - 1].x);
        out[i].y = out[i - 1].y + a * (track[i].y - out[i - 1].y);
    }
    // Backward pass over the forward result; b_{n-1} = f_{n-1}.
    for (std::size_t i = n - 1; i-- > 0;) {
        const double a = gain[i + 1];
        out[i].x = out[i + 1].x + a * (out[i].x - out[i + 1].x);
        out[i].y = out[i + 1].y + a * (out[i].y - out[i + 1].y);
    }
    return out;
}

std::vector<KeyBadge> PointerData::badges(std::span<const KeyPress> sortedPresses)
{
    std::vector<KeyBadge> out;
    std::size_t count = 0;
    const std::string* current = nullptr;
    for (const KeyPress& p : sortedPresses) {
        if (!out.empty() && current && p.label == *current
            && p.t - (out.back().end - badgeHold) < repeatWindow) {
            KeyBadge& last = out.back();
            ++count;
            last.end = p.t + badgeHold;
            last.text = p.label + " \u00D7" + std::to_string(count);
            continue;
        }
        if (!out.empty())
            out.back().end = std::min(out.back().end, p.t);
        out.push_back(KeyBadge {p.t, p.t + badgeHold, p.label});
        count = 1;
        current = &p.label;
    }
    return out;
}

namespace detail {

Bracket bracket(std::span<const CursorSample> track, double t)
{
    std::size_t lo = 0;
    std::size_t hi = track.size() - 1;
    while (hi - lo >= 2) {
        const std::size_t mid = (lo + hi) / 2;
        if (t >= track[mid].t)
            lo = mid;
        else
            hi = mid;
    }
    return {lo, hi};
}

PointD lerpAt(std::span<const CursorSample> track, double t)
{
    const auto [lo, hi] = bracket(track, t);
    const CursorSample& a = track[lo];
    const CursorSample& b = track[hi];
    double f = 0;
    if (b.t > a.t) {
        f = (t - a.t) / (b.t - a.t);
        f = f > 0 ? (f < 1 ? f : 1) : 0; // NaN counts as 0
    }
    return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
}

} // namespace detail

std::optional<PointD> PointerData::interpolate(std::span<const CursorSample> track, double t)
{
    if (track.empty() || std::isnan(t))
        return std::nullopt;
    if (t < track.front().t - trackReach || t > track.back().t + trackReach)
        return std::nullopt;
    return detail::lerpAt(track, t);
}

std::optional<PointD> PointerData::panPosition(double t) const
{
    if (pan.empty())
        return std::nullopt;
    const double first = pan.front().t;
    const double last = pan.back().t;
    const double c = std::isnan(t) ? first : std::clamp(t, first, last);
    return detail::lerpAt(pan, c);
}

const KeyBadge* PointerData::key(double t) const
{
    // Badges are in start order and each ends at or before the next one starts,
    // so the last badge starting at or before t is the only one that can show
    // then: the same answer as a scan from the last badge back, in log time.
    auto it = std::upper_bound(keys.begin(), keys.end(), t,
                               [](double v, const KeyBadge& b) { return v < b.start; });
    if (it == keys.begin())
        return nullptr;
    --it;
    return it->start <= t && t < it->end ? &*it : nullptr;
}

} // namespace quorbel
