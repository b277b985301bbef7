#pragma once
// A zoom segment in one line, for the timeline tests.
#include "model/timeline_records.h"

namespace quorbel::test {

inline ZoomSegment zoomSegment(double start, double end, double scale, double cx, double cy, bool follow)
{
    ZoomSegment z;
    z.start = start;
    z.end = end;
    z.scale = scale;
    z.centerX = cx;
    z.centerY = cy;
    z.followCursor = follow;
    return z;
}

} // namespace quorbel::test
