#pragma once
// The take record of a one-hour take, as the benchmarks read and write it: 60
// pointer samples a second (216,000), 2,000 clicks, a few hundred shortcuts
// and typing times.
#include "model/recording_meta.h"

#include <cmath>

inline quorbel::RecordingMeta oneHourTake()
{
    using namespace quorbel;
    RecordingMeta m;
    m.created = 790000000.123456;
    m.captureOffset = 0.0421337;
    m.cursorHidden = true;
    m.cursor.reserve(216000);
    for (int i = 0; i < 216000; ++i) {
        const double t = i / 60.0;
        m.cursor.push_back({t, 0.5 + 0.4 * std::sin(t * 0.37), 0.5 + 0.4 * std::cos(t * 0.23)});
    }
    for (int i = 0; i < 2000; ++i)
        m.clicks.push_back({i * 1.8 + 0.013, 0.1 + (i % 80) / 100.0, 0.9 - (i % 70) / 100.0});
    for (int i = 0; i < 300; ++i)
        m.keys.push_back({i * 12.0 + 0.5, i % 2 ? "⌘⇧K" : "⌃⌥Space"});
    for (int i = 0; i < 20000; ++i)
        m.typing.push_back(i * 0.18 + 0.001);
    return m;
}
