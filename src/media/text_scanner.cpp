#include "media/text_scanner.h"

#include <algorithm>
#include <vector>

namespace quorbel::TextScanner {

namespace {
constexpr int kColumns = 32;
constexpr int kRows = 20;
constexpr int kEvery = 8;
} // namespace

LumaGrid lumaGrid(const av::VideoFrame& picture)
{
    LumaGrid grid {};
    const uint8_t* base = picture.plane(0);
    const int width = picture.width();
    const int height = picture.height();
    const int stride = picture.stride(0);
    if (!base || width <= 0 || height <= 0)
        return grid;
    std::array<uint32_t, kColumns * kRows> sums {};
    std::array<uint32_t, kColumns * kRows> counts {};
    // The column of every 8th pixel, worked out once per picture.
    std::vector<int> columns;
    for (int x = 0; x < width; x += kEvery)
        columns.push_back(std::min(static_cast<int>(static_cast<int64_t>(x) * kColumns / width), kColumns - 1));
    for (int y = 0; y < height; y += kEvery) {
        const int row = std::min(static_cast<int>(static_cast<int64_t>(y) * kRows / height), kRows - 1);
        const uint8_t* line = base + static_cast<ptrdiff_t>(y) * stride;
        uint32_t* rowSums = sums.data() + row * kColumns;
        uint32_t* rowCounts = counts.data() + row * kColumns;
        for (size_t i = 0; i < columns.size(); ++i) {
            rowSums[columns[i]] += line[i * kEvery];
            rowCounts[columns[i]] += 1;
        }
    }
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = static_cast<uint8_t>(sums[i] / std::max<uint32_t>(counts[i], 1));
    return grid;
}

} // namespace quorbel::TextScanner
