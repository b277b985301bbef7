#pragma once
// A take's recorded media opened as tracks placed on one source timeline.

#include "model/pointer_data.h"
#include "model/recording.h"
#include "model/recording_meta.h"
#include "platform/av/asset.h"

#include <memory>
#include <optional>
#include <vector>

namespace quorbel {

// One source track and where it sits on the take's source timeline: source
// time t seconds lies at `base` + t in the track. Times in ticks of 1/600 s.
struct TrackInfo {
    std::shared_ptr<const av::AssetTrack> track;
    av::TimeRange range; // the track's own time range
    int64_t base = 0;

    double baseSeconds() const { return av::secondsFromTicks(base); }
    bool operator==(const TrackInfo&) const = default;
};

struct SourceMedia {
    std::vector<std::shared_ptr<const av::Asset>> assets;
    TrackInfo screenVideo;
    std::vector<TrackInfo> screenAudio;
    std::optional<TrackInfo> cameraVideo;
    std::vector<TrackInfo> micAudio;
    double duration = 0.1;  // seconds, of the screen video; never below 0.1
    av::Size screenSize;    // of "screen.mov", untransformed
    PointerDataPtr pointer;
    bool usesProxy = false;

    // Throws QuorbelError "This take has no screen video.", or the media
    // layer's error when a file cannot be opened or read.
    static SourceMedia load(const Recording& recording, const RecordingMeta& meta, bool cleanMic, bool proxy);
};

} // namespace quorbel
