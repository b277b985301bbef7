#include "platform/av/composition.h"

#include <algorithm>

namespace quorbel::av {

TimeRange CompositionTrack::timeRange() const
{
    if (segments_.empty())
        return TimeRange{0, 0};
    return TimeRange{0, segments_.back().target().end()};
}

const CompositionSegment* CompositionTrack::segmentAt(int64_t t) const
{
    auto it = std::upper_bound(segments_.begin(), segments_.end(), t,
                               [](int64_t v, const CompositionSegment& s) { return v < s.targetStart; });
    if (it == segments_.begin())
        return nullptr;
    --it;
    return it->target().contains(t) ? &*it : nullptr;
}

void CompositionTrack::splitAt(int64_t t)
{
    for (size_t i = 0; i < segments_.size(); ++i) {
        CompositionSegment& s = segments_[i];
        if (t > s.targetStart && t < s.target().end()) {
            CompositionSegment tail = s;
            const int64_t head = t - s.targetStart;
            tail.sourceRange = TimeRange{s.sourceRange.start + head, s.sourceRange.duration - head};
            tail.targetStart = t;
            s.sourceRange.duration = head;
            segments_.insert(segments_.begin() + static_cast<ptrdiff_t>(i) + 1, tail);
            return;
        }
    }
}

bool CompositionTrack::insertTimeRange(const std::shared_ptr<const AssetTrack>& source, TimeRange range, int64_t at)
{
    if (!source || source->kind != kind_ || range.duration <= 0 || at < 0)
        return false;
    // The platform refuses ranges outside the source; we allow the stretch
    // that lies inside and refuse one that misses the source altogether.
    if (range.intersection(source->range).isEmpty())
        return false;
    splitAt(at);
    for (auto& s : segments_)
        if (s.targetStart >= at)
            s.targetStart += range.duration;
    CompositionSegment seg{source, range, at};
    auto pos = std::lower_bound(segments_.begin(), segments_.end(), at,
                                [](const CompositionSegment& s, int64_t v) { return s.targetStart < v; });
    segments_.insert(pos, seg);
    return true;
}

void CompositionTrack::removeTimeRange(TimeRange range)
{
    if (range.duration <= 0)
        return;
    splitAt(range.start);
    splitAt(range.end());
    std::vector<CompositionSegment> kept;
    kept.reserve(segments_.size());
    for (auto& s : segments_) {
        if (s.targetStart >= range.start && s.target().end() <= range.end())
            continue; // inside the removed range
        if (s.targetStart >= range.end())
            s.targetStart -= range.duration;
        kept.push_back(s);
    }
    segments_ = std::move(kept);
}

std::optional<int> Composition::addTrack(MediaKind kind, int preferredID)
{
    int id = preferredID;
    if (id < 0)
        return std::nullopt;
    if (id == 0) {
        id = 1;
        for (const auto& t : tracks_)
            id = std::max(id, t.id_ + 1);
    } else if (track(id)) {
        return std::nullopt;
    }
    CompositionTrack t;
    t.id_ = id;
    t.kind_ = kind;
    tracks_.push_back(std::move(t));
    return id;
}

void Composition::removeTrack(int trackID)
{
    std::erase_if(tracks_, [&](const CompositionTrack& t) { return t.id_ == trackID; });
}

CompositionTrack* Composition::track(int trackID)
{
    for (auto& t : tracks_)
        if (t.id_ == trackID)
            return &t;
    return nullptr;
}

const CompositionTrack* Composition::track(int trackID) const
{
    for (const auto& t : tracks_)
        if (t.id_ == trackID)
            return &t;
    return nullptr;
}

std::vector<const CompositionTrack*> Composition::tracks(MediaKind kind) const
{
    std::vector<const CompositionTrack*> out;
    for (const auto& t : tracks_)
        if (t.kind_ == kind)
            out.push_back(&t);
    return out;
}

int64_t Composition::duration() const
{
    int64_t d = 0;
    for (const auto& t : tracks_)
        d = std::max(d, t.timeRange().end());
    return d;
}

} // namespace quorbel::av
