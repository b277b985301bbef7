#pragma once
// Composition time: int64 ticks of 1/600 s. 600 holds every common frame rate
// (24, 25, 30, 50, 60) exactly.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/rational.h>
}

namespace quorbel::av {

constexpr int64_t kTimescale = 600;
constexpr AVRational kTickBase{1, static_cast<int>(kTimescale)};

// Seconds to ticks, rounded to the nearest tick (halves away from zero).
// A value that is not finite or does not fit gives std::nullopt.
inline std::optional<int64_t> ticksFromSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return std::nullopt;
    const double t = std::round(seconds * static_cast<double>(kTimescale));
    if (!(t > -9.0e18 && t < 9.0e18))
        return std::nullopt;
    return static_cast<int64_t>(t);
}

// As ticksFromSeconds, with 0 for a value that cannot be represented.
inline int64_t ticksOrZero(double seconds) { return ticksFromSeconds(seconds).value_or(0); }

inline double secondsFromTicks(int64_t ticks) { return static_cast<double>(ticks) / static_cast<double>(kTimescale); }

inline int64_t toTicks(int64_t value, AVRational base) { return av_rescale_q(value, base, kTickBase); }
inline int64_t fromTicks(int64_t ticks, AVRational base) { return av_rescale_q(ticks, kTickBase, base); }

// A half-open range [start, start + duration) in ticks.
struct TimeRange {
    int64_t start = 0;
    int64_t duration = 0;

    int64_t end() const { return start + duration; }
    bool isEmpty() const { return duration <= 0; }
    bool contains(int64_t t) const { return t >= start && t < end(); }
    double startSeconds() const { return secondsFromTicks(start); }
    double durationSeconds() const { return secondsFromTicks(duration); }

    // The common part of two ranges; an empty range (duration 0) when they do
    // not meet.
    TimeRange intersection(const TimeRange& o) const
    {
        const int64_t s = std::max(start, o.start);
        const int64_t e = std::min(end(), o.end());
        if (e <= s)
            return TimeRange{s, 0};
        return TimeRange{s, e - s};
    }
    static TimeRange fromStartEnd(int64_t s, int64_t e) { return TimeRange{s, std::max<int64_t>(0, e - s)}; }

    bool operator==(const TimeRange&) const = default;
};

} // namespace quorbel::av
