#include "platform/av/composition_reader.h"

#include <algorithm>

namespace quorbel::av {

CompositionFrameSource::CompositionFrameSource(Composition composition, Options options)
    : composition_(std::move(composition)), options_(options)
{
}

CompositionFrameSource::~CompositionFrameSource() = default;

VideoFramePtr CompositionFrameSource::frame(int trackID, int64_t ticks)
{
    const CompositionTrack* t = composition_.track(trackID);
    if (!t || t->kind() != MediaKind::video)
        return nullptr;
    const CompositionSegment* seg = t->segmentAt(ticks);
    if (!seg || !seg->source)
        return nullptr;
    auto& reader = readers_[seg->source.get()];
    if (!reader) {
        const int threads = options_.decoderThreadsFor ? options_.decoderThreadsFor(*seg->source) : options_.decoderThreads;
        reader = std::make_unique<VideoTrackReader>(
            seg->source, VideoTrackReader::Options{options_.output, threads, options_.converterThreads,
                                      options_.jumpToKeyFrames, options_.skipUnshownFrames});
    }
    return reader->frameAt(seg->sourceTime(ticks));
}

CompositionVideoReader::CompositionVideoReader(Composition composition, std::vector<int> trackIDs,
                                               int64_t frameDurationTicks, Compositor compositor,
                                               CompositionFrameSource::Options options, std::optional<TimeRange> range)
    : source_(std::move(composition), options), trackIDs_(std::move(trackIDs)),
      frameDuration_(std::max<int64_t>(1, frameDurationTicks)), compositor_(std::move(compositor))
{
    const TimeRange r = range.value_or(TimeRange{0, source_.composition().duration()});
    next_ = r.start;
    end_ = r.end();
}

VideoFramePtr CompositionVideoReader::next()
{
    if (next_ >= end_)
        return nullptr;
    const int64_t t = next_;
    next_ += frameDuration_;
    std::vector<SourceFrame> sources;
    sources.reserve(trackIDs_.size());
    for (int id : trackIDs_)
        sources.push_back(SourceFrame{id, source_.frame(id, t)});
    VideoFramePtr out = compositor_ ? compositor_(t, sources) : (sources.empty() ? nullptr : sources.front().frame);
    if (!out)
        return nullptr;
    if (out->ticks() != t || out->timeBase().den != kTimescale) {
        // Stamp the output time; a source picture shared with the reader is
        // never restamped in place.
        auto copy = VideoFrame::wrap(out->avFrame(), out->format(), out->range(), out->matrix());
        copy->setTime(t, kTickBase);
        out = copy;
    }
    return out;
}

CompositionAudioReader::CompositionAudioReader(Composition composition, std::optional<AudioMix> mix, Options options)
    : composition_(std::move(composition)), mix_(std::move(mix)), options_(options)
{
    end_ = av_rescale_q(composition_.duration(), kTickBase, AVRational{1, options_.sampleRate});
}

CompositionAudioReader::~CompositionAudioReader() = default;

bool CompositionAudioReader::hasAudio() const
{
    for (const CompositionTrack* t : composition_.tracks(MediaKind::audio))
        if (t->hasSegments())
            return true;
    return false;
}

int CompositionAudioReader::read(float* out, int frames)
{
    const int ch = options_.channels;
    const AVRational sampleBase{1, options_.sampleRate};
    const int n = static_cast<int>(std::clamp<int64_t>(end_ - pos_, 0, frames));
    if (n <= 0)
        return 0;
    std::fill(out, out + static_cast<size_t>(n) * ch, 0.0f);
    trackMix_.resize(static_cast<size_t>(n) * ch);
    const int64_t p = pos_, pe = pos_ + n;

    for (const CompositionTrack* track : composition_.tracks(MediaKind::audio)) {
        const AudioMixInputParameters* params = mix_ ? mix_->parameters(track->trackID()) : nullptr;
        bool any = false;
        std::fill(trackMix_.begin(), trackMix_.end(), 0.0f);
        for (const CompositionSegment& seg : track->segments()) {
            const int64_t segS = av_rescale_q(seg.targetStart, kTickBase, sampleBase);
            const int64_t segE = av_rescale_q(seg.target().end(), kTickBase, sampleBase);
            const int64_t s = std::max(p, segS), e = std::min(pe, segE);
            if (e <= s)
                continue;
            auto found = readers_.find(seg.source.get());
            if (found == readers_.end()) {
                std::unique_ptr<AudioTrackReader> opened;
                try {
                    opened = std::make_unique<AudioTrackReader>(
                        seg.source, AudioTrackReader::Options{options_.sampleRate, options_.channels});
                } catch (const MediaError&) {
                    // A source that cannot be opened plays as silence; it is
                    // not tried again for every block.
                }
                found = readers_.emplace(seg.source.get(), std::move(opened)).first;
            }
            if (!found->second)
                continue;
            auto& reader = found->second;
            const int64_t srcPos = av_rescale_q(seg.sourceRange.start, kTickBase, sampleBase) + (s - segS);
            const int count = static_cast<int>(e - s);
            scratch_.resize(static_cast<size_t>(count) * ch);
            try {
                reader->read(srcPos, count, scratch_.data());
            } catch (const MediaError&) {
                continue;
            }
            std::copy(scratch_.begin(), scratch_.end(), trackMix_.begin() + (s - p) * ch);
            any = true;
        }
        if (!any)
            continue;
        for (int i = 0; i < n; ++i) {
            const float g = params ? static_cast<float>(params->gainAt(static_cast<double>(p + i) / options_.sampleRate))
                                   : 1.0f;
            for (int c = 0; c < ch; ++c)
                out[i * ch + c] += trackMix_[static_cast<size_t>(i * ch + c)] * g;
        }
    }
    // Summed, then limited: a mix never wraps around.
    for (size_t i = 0; i < static_cast<size_t>(n) * ch; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    pos_ = pe;
    return n;
}

} // namespace quorbel::av
