#include "app/ui/format_time.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorbel {

namespace {

// 2^63: the first value whose whole seconds no 64-bit count holds.
constexpr double kCountable = 9223372036854775808.0;

} // namespace

QString formatTime(double seconds)
{
    if (!(seconds > 0)) // negative, zero and NaN
        return QStringLiteral("0:00.0");
    if (!(seconds < kCountable))
        return QStringLiteral("∞");
    const double whole = std::trunc(seconds);
    const auto total = static_cast<std::int64_t>(whole);
    const auto tenths = static_cast<int>(std::trunc((seconds - whole) * 10));
    return QStringLiteral("%1:%2.%3")
        .arg(total / 60)
        .arg(total % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths);
}

QString formatSeconds(double seconds)
{
    if (std::isnan(seconds) || seconds == -HUGE_VAL)
        return QStringLiteral("0.0s");
    if (seconds < 60)
        return QString::number(seconds, 'f', 1) + QLatin1Char('s');
    if (!(seconds < kCountable))
        return QStringLiteral("∞");
    const auto total = static_cast<std::int64_t>(seconds);
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString formatTimecode(double seconds)
{
    if (!(seconds > 0)) // negative, zero and NaN
        seconds = 0;
    // Clamped before any conversion: no double beyond this converts safely.
    constexpr double kLongest = 9007199254740991.0; // 2^53 - 1, whole seconds exactly
    const double whole = std::trunc(std::min(seconds, kLongest));
    const auto total = static_cast<std::int64_t>(whole);
    const auto frames = seconds < kLongest ? static_cast<int>(std::trunc((seconds - std::floor(seconds)) * 30)) : 0;
    return QStringLiteral("%1:%2:%3")
        .arg(total / 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'))
        .arg(frames, 2, 10, QLatin1Char('0'));
}

} // namespace quorbel
