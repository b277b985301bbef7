#include "platform/av/audio_mix.h"

#include <algorithm>

namespace quorbel::av {

void AudioMixInputParameters::setVolume(float volume, int64_t at)
{
    Point p{TimeRange{at, 0}, volume, volume};
    auto it = std::upper_bound(points_.begin(), points_.end(), at,
                               [](int64_t v, const Point& q) { return v < q.range.start; });
    points_.insert(it, p);
}

void AudioMixInputParameters::setVolumeRamp(float from, float to, TimeRange range)
{
    if (range.duration < 0)
        return;
    Point p{range, from, to};
    auto it = std::upper_bound(points_.begin(), points_.end(), range.start,
                               [](int64_t v, const Point& q) { return v < q.range.start; });
    points_.insert(it, p);
}

double AudioMixInputParameters::gainAt(double seconds) const
{
    // The last point that starts at or before the time rules.
    const double ticks = seconds * static_cast<double>(kTimescale);
    auto it = std::upper_bound(points_.begin(), points_.end(), ticks,
                               [](double v, const Point& q) { return v < static_cast<double>(q.range.start); });
    if (it == points_.begin())
        return 1.0;
    const Point& p = *std::prev(it);
    const double end = static_cast<double>(p.range.end());
    if (p.range.duration <= 0 || ticks >= end)
        return p.to;
    const double u = (ticks - static_cast<double>(p.range.start)) / static_cast<double>(p.range.duration);
    return p.from + (p.to - p.from) * u;
}

} // namespace quorbel::av
