#include "app/ui/format_time.h"

#include <cmath>
#include <cstdint>

namespace quorbel {

QString formatTime(double seconds)
{
    if (!(seconds > 0)) // negative, zero and NaN
        return QStringLiteral("0:00.0");
    // Whole seconds must fit a 64-bit count; 2^63 is the first value that does not.
    if (!(seconds < 9223372036854775808.0))
        return QStringLiteral("∞");
    const double whole = std::trunc(seconds);
    const auto total = static_cast<std::int64_t>(whole);
    const auto tenths = static_cast<int>(std::trunc((seconds - whole) * 10));
    return QStringLiteral("%1:%2.%3")
        .arg(total / 60)
        .arg(total % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths);
}

} // namespace quorbel
