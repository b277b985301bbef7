#include "pipeline/music_mix.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace quorbel::CompositionBuilder {

namespace {

constexpr double kDuckDepth = 0.7;    // music sinks to 30 % under speech
constexpr double kDuckIn = 0.25;      // seconds of ramp before speech
constexpr double kDuckOut = 0.6;      // seconds of ramp after speech
constexpr double kMergeGap = 1.2;     // speech closer than this is one stretch
constexpr double kFadeIn = 1.0;
constexpr double kFadeOut = 2.0;

struct Stretch {
    double outStart = 0, outEnd = 0;
};

Stretch musicStretch(const std::vector<Span>& spans, const MusicSettings& m, double sourceDuration)
{
    double s = std::max(std::min(m.start, sourceDuration), 0.0);
    double e = m.end.value_or(sourceDuration);
    e = std::max(std::min(e, sourceDuration), s);
    return Stretch{outputTime(spans, s), outputTime(spans, e)};
}

} // namespace

void addMusic(const MusicMedia& music, const MusicSettings& settings, double sourceDuration, BaseComposition& base)
{
    if (!base.composition || !music.track)
        return;
    const Stretch st = musicStretch(base.timeMap.spans(), settings, sourceDuration);
    if (!(st.outEnd - st.outStart > 0.1))
        return;
    const auto id = base.composition->addTrack(av::MediaKind::audio, 0);
    if (!id)
        return;
    av::CompositionTrack* track = base.composition->track(*id);
    const auto at0 = av::ticksFromSeconds(st.outStart);
    const auto end = av::ticksFromSeconds(st.outEnd);
    if (at0 && end) {
        int64_t at = *at0;
        const int64_t stop = std::min(*end, base.duration);
        const int64_t minPiece = av::kTimescale / 100;
        while (at < stop) {
            const int64_t piece = std::min(stop - at, music.range.duration);
            if (piece <= minPiece)
                break;
            if (!track->insertTimeRange(music.track, av::TimeRange{music.range.start, piece}, at))
                break;
            at += piece;
        }
        const int64_t trackEnd = track->timeRange().end();
        if (trackEnd > base.duration)
            track->removeTimeRange(av::TimeRange::fromStartEnd(base.duration, trackEnd));
    }
    if (track->hasSegments())
        base.musicTrackID = *id;
    else
        base.composition->removeTrack(*id);
}

std::optional<av::AudioMix> audioMix(const BaseComposition& base, const std::optional<MusicSettings>& music,
                                     double sourceDuration, const std::vector<Span>& voice)
{
    if (!music || !base.musicTrackID || !base.composition || !base.composition->track(*base.musicTrackID))
        return std::nullopt;
    const auto& spans = base.timeMap.spans();
    if (spans.empty())
        return std::nullopt;
    const Stretch st = musicStretch(spans, *music, sourceDuration);
    if (!(st.outEnd > st.outStart))
        return std::nullopt;
    const double outStart = st.outStart, outEnd = st.outEnd;
    const double v = std::clamp(std::isnan(music->volume) ? 0.0 : music->volume, 0.0, 1.0);

    std::vector<Span> speech;
    if (music->duck) {
        for (const Span& sp : voice) {
            const double a = outputTime(spans, sp.start), b = outputTime(spans, sp.end);
            if (!(b - a > 0.05 && b > outStart && a < outEnd))
                continue;
            if (!speech.empty() && a - speech.back().end < kMergeGap)
                speech.back().end = std::max(speech.back().end, b);
            else
                speech.push_back(Span{a, b});
        }
    }

    std::set<double> keys{outStart, outEnd};
    if (music->fade) {
        for (double t : {std::min(outStart + 1, outEnd), std::max(outStart, outEnd - 2), outStart + 0.25,
                         outEnd - 0.5, outStart + 0.5, outEnd - 1, outStart + 0.75, outEnd - 1.5})
            keys.insert(t);
    }
    for (const Span& s : speech)
        for (double t : {s.start - kDuckIn, s.start, s.end, s.end + kDuckOut})
            keys.insert(t);
    std::vector<double> times;
    for (double t : keys)
        if (t >= outStart && t <= outEnd)
            times.push_back(t);

    auto fade = [&](double t) {
        if (!music->fade)
            return 1.0;
        return std::min(std::clamp(t - outStart, 0.0, kFadeIn), std::max((outEnd - t) / kFadeOut, 0.0));
    };
    auto duck = [&](double t) {
        if (speech.empty())
            return 0.0;
        for (const Span& s : speech)
            if (s.start <= t && t <= s.end)
                return 1.0;
        double d = 0;
        for (const Span& s : speech) {
            if (s.start - kDuckIn < t && t < s.start)
                d = std::max(d, 1 - (s.start - t) / kDuckIn);
            if (s.end < t && t < s.end + kDuckOut)
                d = std::max(d, 1 - (t - s.end) / kDuckOut);
        }
        return d;
    };
    auto gain = [&](double t) { return static_cast<float>((1 - kDuckDepth * duck(t)) * fade(t) * v); };

    av::AudioMixInputParameters params(*base.musicTrackID);
    params.setVolume(gain(outStart), av::ticksOrZero(outStart));
    for (size_t i = 0; i + 1 < times.size(); ++i) {
        const double t1 = times[i], t2 = times[i + 1];
        if (t2 - t1 <= 0.001)
            continue;
        const int64_t a = av::ticksOrZero(t1), b = av::ticksOrZero(t2);
        params.setVolumeRamp(gain(t1), gain(t2), av::TimeRange::fromStartEnd(a, b));
    }
    av::AudioMix mix;
    mix.inputParameters.push_back(std::move(params));
    return mix;
}

} // namespace quorbel::CompositionBuilder
