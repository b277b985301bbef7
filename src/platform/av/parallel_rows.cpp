#include "platform/av/parallel_rows.h"

#include <opencv2/core.hpp>

#include <algorithm>

namespace quorbel::av {

void parallelRows(int begin, int end, const std::function<void(int, int)>& fn, std::int64_t rowCost)
{
    if (end <= begin)
        return;
    const int n = end - begin;
    const int threads = std::max(1, cv::getNumThreads());
    constexpr std::int64_t kSmallJob = 1 << 15; // pixels
    if (threads == 1 || n < 16 || (rowCost > 0 && rowCost * n < kSmallJob)) {
        fn(begin, end);
        return;
    }
    const int stripes = std::min(n, threads * 4);
    cv::parallel_for_(
        cv::Range(0, stripes),
        [&](const cv::Range& r) {
            const int a = begin + int(std::int64_t(n) * r.start / stripes);
            const int b = begin + int(std::int64_t(n) * r.end / stripes);
            fn(a, b);
        },
        stripes);
}

} // namespace quorbel::av
