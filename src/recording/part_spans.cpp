#include "recording/part_spans.h"

#include <algorithm>

namespace quorbel {

namespace {
constexpr double kTolerance = 0.05;
}

std::vector<PartSpan> singleSpan(std::optional<double> screenStart)
{
    return {PartSpan {screenStart.value_or(0), 0, std::numeric_limits<double>::infinity()}};
}

std::vector<PartSpan> joinedSpans(const std::vector<double>& partStarts,
                                  const std::vector<std::optional<double>>& lengths)
{
    std::vector<PartSpan> spans;
    double offset = 0;
    const size_t n = std::min(partStarts.size(), lengths.size());
    for (size_t i = 0; i < n; ++i) {
        if (!lengths[i])
            continue;
        spans.push_back({partStarts[i], offset, *lengths[i]});
        offset += *lengths[i];
    }
    return spans;
}

std::optional<double> screenTime(double t, const std::vector<PartSpan>& spans)
{
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
        if (it->start - kTolerance > t)
            continue;
        const double x = t - it->start;
        if (x > it->length + kTolerance)
            return std::nullopt; // in the pause after this part, or after the end
        return it->offset + std::max(0.0, x);
    }
    return std::nullopt;
}

} // namespace quorbel
