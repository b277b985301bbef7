#include "pipeline/composition_builder.h"

#include "model/quorbel_error.h"

namespace quorbel::CompositionBuilder {

using av::MediaKind;
using av::TimeRange;

namespace {
// Camera and audio pieces of 1/100 s or less are not worth a segment.
constexpr int64_t kMinPieceTicks = av::kTimescale / 100;
} // namespace

BaseComposition build(const SourceMedia& media, const std::vector<Span>& spans)
{
    auto comp = std::make_shared<av::Composition>();
    const auto screenID = comp->addTrack(MediaKind::video, 0);
    if (!screenID)
        throw QuorbelError("Could not create a video track.");
    std::optional<int> cameraID;
    if (media.cameraVideo)
        cameraID = comp->addTrack(MediaKind::video, 0);

    struct AudioPair {
        const TrackInfo* source;
        int trackID;
    };
    std::vector<AudioPair> audio;
    for (const auto* list : {&media.screenAudio, &media.micAudio})
        for (const TrackInfo& info : *list)
            if (auto id = comp->addTrack(MediaKind::audio, 0))
                audio.push_back(AudioPair{&info, *id});

    int64_t cursor = 0;
    for (const Span& span : spans) {
        const auto s = av::ticksFromSeconds(span.start);
        const auto d = av::ticksFromSeconds(span.end - span.start);
        if (!s || !d)
            continue; // a span that is not a number has no place in time
        const TimeRange window = TimeRange{media.screenVideo.base + *s, *d}.intersection(media.screenVideo.range);
        if (window.duration <= 0)
            continue;
        if (!comp->track(*screenID)->insertTimeRange(media.screenVideo.track, window, cursor))
            throw QuorbelError("Couldn't place a piece of the screen video.");

        if (cameraID && media.cameraVideo) {
            const int64_t p = media.cameraVideo->base + *s;
            const TimeRange w = TimeRange{p, *d}.intersection(media.cameraVideo->range);
            if (w.duration > kMinPieceTicks)
                comp->track(*cameraID)->insertTimeRange(media.cameraVideo->track, w, cursor + (w.start - p));
        }
        for (const AudioPair& a : audio) {
            const int64_t p = a.source->base + *s;
            const TimeRange w = TimeRange{p, *d}.intersection(a.source->range);
            if (w.duration > kMinPieceTicks)
                comp->track(a.trackID)->insertTimeRange(a.source->track, w, cursor + (w.start - p));
        }
        cursor += window.duration;
    }

    const int64_t screenEnd = comp->track(*screenID)->timeRange().end();
    for (const auto& t : std::vector<av::CompositionTrack>(comp->allTracks())) {
        if (t.trackID() == *screenID)
            continue;
        const int64_t end = t.timeRange().end();
        if (end > screenEnd)
            comp->track(t.trackID())->removeTimeRange(TimeRange::fromStartEnd(screenEnd, end));
    }

    std::optional<int> cameraTrackID;
    if (cameraID) {
        if (comp->track(*cameraID)->hasSegments())
            cameraTrackID = cameraID;
        else
            comp->removeTrack(*cameraID);
    }
    for (const AudioPair& a : audio)
        if (!comp->track(a.trackID)->hasSegments())
            comp->removeTrack(a.trackID);

    BaseComposition base;
    base.composition = comp;
    base.screenTrackID = *screenID;
    base.cameraTrackID = cameraTrackID;
    base.duration = comp->track(*screenID)->timeRange().duration;
    base.screenSize = media.screenSize;
    base.timeMap = TimeMap(spans);
    base.pointer = media.pointer;
    return base;
}

} // namespace quorbel::CompositionBuilder
