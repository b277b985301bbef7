#pragma once
// Volume shaping of composition audio tracks: a volume set at a time and
// linear ramps over time ranges, per track. A track without parameters plays
// at full volume.

#include "platform/av/media_time.h"

#include <vector>

namespace quorbel::av {

class AudioMixInputParameters {
public:
    explicit AudioMixInputParameters(int trackID) : trackID_(trackID) {}
    int trackID() const { return trackID_; }

    // From `at` on the volume is `volume` (until a later point or ramp).
    void setVolume(float volume, int64_t at);
    // Over `range` the volume goes linearly from `from` to `to`, and stays at
    // `to` after it.
    void setVolumeRamp(float from, float to, TimeRange range);

    // The gain at a time in seconds; 1 before the first point or ramp.
    double gainAt(double seconds) const;

    struct Point {
        TimeRange range; // duration 0 for a plain volume
        float from = 1, to = 1;
        bool operator==(const Point&) const = default;
    };
    const std::vector<Point>& points() const { return points_; }
    bool operator==(const AudioMixInputParameters&) const = default;

private:
    int trackID_ = 0;
    std::vector<Point> points_; // by start
};

struct AudioMix {
    std::vector<AudioMixInputParameters> inputParameters;
    const AudioMixInputParameters* parameters(int trackID) const
    {
        for (const auto& p : inputParameters)
            if (p.trackID() == trackID)
                return &p;
        return nullptr;
    }
    bool operator==(const AudioMix&) const = default;
};

} // namespace quorbel::av
