#pragma once
// A mutable composition: tracks made of segments, each segment a time range of
// a source track placed at a time of the composition. All times are ticks of
// 1/600 s. Inserting shifts what lies after the insertion point; removing
// closes the gap. A track's time range runs from zero to the end of its last
// segment (leading and inner stretches without a segment are empty).

#include "platform/av/asset.h"
#include "platform/av/media_time.h"

#include <memory>
#include <optional>
#include <vector>

namespace quorbel::av {

struct CompositionSegment {
    std::shared_ptr<const AssetTrack> source;
    TimeRange sourceRange; // in the source track's media time
    int64_t targetStart = 0;

    TimeRange target() const { return TimeRange{targetStart, sourceRange.duration}; }
    // Source time of composition time t (t inside target()).
    int64_t sourceTime(int64_t t) const { return sourceRange.start + (t - targetStart); }
};

class CompositionTrack {
public:
    int trackID() const { return id_; }
    MediaKind kind() const { return kind_; }
    const std::vector<CompositionSegment>& segments() const { return segments_; }
    bool hasSegments() const { return !segments_.empty(); }
    // From zero to the end of the last segment; empty without segments.
    TimeRange timeRange() const;
    // The segment covering composition time t, if any.
    const CompositionSegment* segmentAt(int64_t t) const;

    // Inserts `range` of `source` at composition time `at`; what lies at or
    // after `at` moves later by the range's duration. False (and nothing
    // changed) when the range is empty, the source is of another kind or the
    // range lies outside the source track.
    bool insertTimeRange(const std::shared_ptr<const AssetTrack>& source, TimeRange range, int64_t at);
    // Removes `range`; what lies after it moves earlier.
    void removeTimeRange(TimeRange range);

private:
    friend class Composition;
    void splitAt(int64_t t);
    int id_ = 0;
    MediaKind kind_ = MediaKind::video;
    std::vector<CompositionSegment> segments_; // by targetStart, not overlapping
};

class Composition {
public:
    // Adds a track; `preferredID` 0 lets the composition choose the ID. An ID
    // already in use gives std::nullopt.
    std::optional<int> addTrack(MediaKind kind, int preferredID = 0);
    void removeTrack(int trackID);
    CompositionTrack* track(int trackID);
    const CompositionTrack* track(int trackID) const;
    std::vector<const CompositionTrack*> tracks(MediaKind kind) const;
    const std::vector<CompositionTrack>& allTracks() const { return tracks_; }
    // The longest track's end.
    int64_t duration() const;

private:
    std::vector<CompositionTrack> tracks_;
};

} // namespace quorbel::av
