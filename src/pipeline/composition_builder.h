#pragma once
// Turning an opened take into a composition: the take's tracks laid over the
// kept spans end to end.

#include "media/source_media.h"
#include "model/pointer_data.h"
#include "model/time_map.h"
#include "platform/av/composition.h"

#include <memory>
#include <optional>
#include <vector>

namespace quorbel {

struct BaseComposition {
    std::shared_ptr<av::Composition> composition; // shared by copies of the record
    int screenTrackID = 0;
    std::optional<int> cameraTrackID;
    int64_t duration = 0; // ticks: the screen track's length, the edited output's length
    av::Size screenSize;
    TimeMap timeMap;
    PointerDataPtr pointer;
    std::optional<int> musicTrackID;

    double durationSeconds() const { return av::secondsFromTicks(duration); }
};

namespace CompositionBuilder {

// Throws QuorbelError "Could not create a video track." when the screen track
// cannot be added, or the media layer's error when a screen piece cannot be
// inserted.
BaseComposition build(const SourceMedia& media, const std::vector<Span>& spans);

} // namespace CompositionBuilder

} // namespace quorbel
