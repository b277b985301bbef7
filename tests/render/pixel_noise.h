#pragma once
// Test pictures of premultiplied noise.

#include <QImage>

#include <cstdint>
#include <random>

namespace quorbel::test {

// Premultiplied pixels with every channel at or below alpha, some of them
// transparent and some opaque (all opaque when `opaque`).
inline QImage premultipliedNoise(int w, int h, unsigned seed, bool opaque = false)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::uint32_t kind = opaque ? 1 : rng() % 4;
            const std::uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : rng() % 256;
            std::uint32_t p = a << 24;
            for (int c = 0; c < 3; ++c)
                p |= (a ? rng() % (a + 1) : 0) << (8 * c);
            row[x] = p;
        }
    }
    return img;
}

} // namespace quorbel::test
