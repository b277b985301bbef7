#pragma once
// Averaging n bilinear samples of a source into lines of output pixels, in
// fixed point: the column pairs of every sample are laid out once, each
// output row then hands over its SampleRows. Internal to render/.

#include "render/canvas_kernels.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorbel {

// The pair that gives pixel i0 weight wa and pixel i0 + 1 weight wb in a row
// `width` ≥ 2 pixels wide; a pixel outside the row must have weight 0.
PairTap pairTap(int i0, std::int32_t wa, std::int32_t wb, int width);

class LineSampler {
public:
    // cols: `samples` runs of the line's pairs (each as long as the line) in
    // a source `width` ≥ 2 pixels wide; `unit` the sum of each sample's
    // vertical weights. The kernels are those of `k`, or the plain ones for
    // more samples than a step plan serves.
    LineSampler(const CanvasKernels& k, std::vector<PairTap> cols, int samples, int width, std::int32_t unit);
    LineSampler(const LineSampler&) = delete;
    LineSampler& operator=(const LineSampler&) = delete;

    // The vertical weights' sum for n samples: 12 bits up to 16 samples, else
    // 8 bits, so that the 32-bit sums of up to 256 samples cannot overflow.
    static std::int32_t unit(std::size_t n) { return n <= 16 ? 4096 : 256; }
    // The line buffer must hold the width rounded up to eight pixels.
    std::size_t lineSize() const { return std::size_t(plan_.width + 7) / 8 * 8; }
    // The mean of the samples into `line`, or with `over` composited over it
    // (the width's pixels only).
    void sample(const SampleRows* rows, bool over, std::uint32_t* line) const { average_(plan_, rows, over, line); }

private:
    void planSteps(int width);

    std::vector<PairTap> cols_;
    std::vector<std::int32_t> steps_;
    std::vector<std::uint8_t> gathered_;
    LinePlan plan_;
    void (*average_)(const LinePlan&, const SampleRows*, bool, std::uint32_t*);
};

} // namespace quorbel
