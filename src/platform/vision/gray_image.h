#pragma once
// A borrowed 8-bit grey picture: the luma plane the frame sampler hands out,
// seen without a copy.

#include <cstdint>

namespace quorbel::vision {

struct GrayImage {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0; // bytes from one row to the next

    bool empty() const { return !data || width <= 0 || height <= 0; }
};

} // namespace quorbel::vision
