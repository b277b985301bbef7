#pragma once
// Rows of a picture shared out over the processors: the one way the pixel
// loops of the renderer, the export's colour conversion and the synthetic
// clip writer run in parallel (on OpenCV's thread pool).

#include <cstdint>
#include <functional>

namespace quorbel::av {

// Runs fn(begin, end) over [begin, end) in parallel stripes. `rowCost`, when
// given, is the work of one row in pixels: small jobs run on this thread, as
// handing them out costs more than they do.
void parallelRows(int begin, int end, const std::function<void(int, int)>& fn, std::int64_t rowCost = 0);

} // namespace quorbel::av
