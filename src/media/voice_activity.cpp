#include "media/voice_activity.h"

#include "platform/av/audio_reader.h"

#include <algorithm>
#include <cmath>

namespace quorbel::VoiceActivity {

namespace {
constexpr int kRate = 16000;
constexpr int kFrame = 800; // 0.05 s
constexpr double kFrameSeconds = 0.05;
constexpr double kSilence = -100;
constexpr size_t kMinFrames = 11;
constexpr double kAboveFloor = 12;
constexpr double kLowestThreshold = -52;
constexpr double kJoinGap = 0.35;
constexpr double kShortest = 0.25;
} // namespace

std::vector<Span> stretchesFromLevels(const std::vector<double>& levels, double offset)
{
    if (levels.size() < kMinFrames)
        return {};
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const double floor = sorted[sorted.size() / 5];
    const double threshold = std::max(floor + kAboveFloor, kLowestThreshold);

    std::vector<Span> raw;
    bool inSpeech = false;
    double start = 0;
    for (size_t i = 0; i < levels.size(); ++i) {
        const double t = offset + kFrameSeconds * static_cast<double>(i);
        const bool loud = levels[i] > threshold;
        if (loud && !inSpeech) {
            start = t;
            inSpeech = true;
        } else if (!loud && inSpeech) {
            raw.push_back(Span{start, t});
            inSpeech = false;
        }
    }
    if (inSpeech)
        raw.push_back(Span{start, offset + kFrameSeconds * static_cast<double>(levels.size())});

    std::vector<Span> joined;
    for (const Span& s : raw) {
        if (!joined.empty() && s.start - joined.back().end < kJoinGap)
            joined.back().end = s.end;
        else
            joined.push_back(s);
    }
    std::vector<Span> out;
    for (const Span& s : joined)
        if (s.end - s.start >= kShortest)
            out.push_back(s);
    return out;
}

std::vector<Span> detect(const SourceMedia& media) noexcept
{
    try {
        if (media.micAudio.empty())
            return {};
        const TrackInfo& mic = media.micAudio.front();
        av::AudioTrackReader reader(mic.track, av::AudioTrackReader::Options{kRate, 1});
        const AVRational rate{1, kRate};
        const int64_t first = av_rescale_q(mic.range.start, av::kTickBase, rate);
        const int64_t last = av_rescale_q(mic.range.end(), av::kTickBase, rate);

        // Samples are read by their place in time: a stretch the file lacks
        // reads as silence, so frames never drift from the time they stand for.
        std::vector<double> levels;
        std::vector<float> chunk(static_cast<size_t>(kFrame) * 20);
        double sum = 0;
        int count = 0;
        for (int64_t pos = first; pos < last;) {
            const int n = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(chunk.size()), last - pos));
            reader.read(pos, n, chunk.data());
            for (int i = 0; i < n; ++i) {
                const double s = chunk[static_cast<size_t>(i)];
                sum += s * s;
                if (++count == kFrame) {
                    const double ms = sum / kFrame;
                    levels.push_back(ms <= 1e-10 ? kSilence : 10 * std::log10(ms));
                    sum = 0;
                    count = 0;
                }
            }
            pos += n;
            if (reader.ended() && pos >= last)
                break;
        }
        const double offset = mic.range.startSeconds() - mic.baseSeconds();
        return stretchesFromLevels(levels, offset);
    } catch (...) {
        return {};
    }
}

} // namespace quorbel::VoiceActivity
