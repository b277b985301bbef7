#pragma once
// A take record whose pointer rests at the centre, for the planner tests.
#include "model/recording_meta.h"

#include <vector>

namespace quorbel::test {

// Pointer samples every 0.1 s from 0 to `seconds` at (0.5, 0.5), and clicks
// there at the given times.
inline RecordingMeta stillPointer(double seconds, const std::vector<double>& clicks = {})
{
    RecordingMeta meta;
    for (int i = 0; i * 0.1 <= seconds + 1e-9; ++i)
        meta.cursor.push_back({i * 0.1, 0.5, 0.5});
    for (double t : clicks)
        meta.clicks.push_back({t, 0.5, 0.5});
    return meta;
}

} // namespace quorbel::test
