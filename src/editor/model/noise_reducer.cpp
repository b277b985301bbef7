#include "editor/model/noise_reducer.h"

#include "platform/av/pending_file.h"
#include "model/quorbel_error.h"
#include "platform/audio/voice_unit.h"
#include "platform/av/audio_reader.h"
#include "platform/av/media_writer.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorbel::NoiseReducer {

namespace {

constexpr int kRate = audio::VoiceUnit::kSampleRate;
constexpr int kChunk = 4096;
constexpr int64_t kBitRate = 128000;

bool wantsPCM(const std::filesystem::path& to)
{
    const QString ext = QString::fromStdString(to.extension().string()).toLower();
    return ext == ".wav" || ext == ".caf";
}

av::MediaWriter::Container containerFor(const std::filesystem::path& to)
{
    const QString ext = QString::fromStdString(to.extension().string()).toLower();
    if (ext == ".wav")
        return av::MediaWriter::Container::wav;
    if (ext == ".caf")
        return av::MediaWriter::Container::caf;
    if (ext == ".mov" || ext == ".qt")
        return av::MediaWriter::Container::mov;
    if (ext == ".mp4")
        return av::MediaWriter::Container::mp4;
    return av::MediaWriter::Container::m4a;
}

} // namespace

void clean(const std::shared_ptr<const av::Asset>& asset, const std::shared_ptr<const av::AssetTrack>& track,
           const std::filesystem::path& to, double strength, const Progress& progress,
           std::stop_token cancel)
{
    (void)asset; // the track's file is opened afresh by its reader
    if (!track || track->kind != av::MediaKind::audio)
        throw QuorbelError("Could not read the microphone audio.");

    // The track's exact first and last sample at 48 kHz.
    const AVRational rate{1, kRate};
    const int64_t first = av_rescale_q(track->startPts, track->timeBase, rate);
    const int64_t total = std::max<int64_t>(0, av_rescale_q(track->startPts + track->durationPts, track->timeBase, rate)
                                                   - first);
    const double seconds = static_cast<double>(total) / kRate;

    std::unique_ptr<audio::VoiceUnit> unit;
    try {
        unit = std::make_unique<audio::VoiceUnit>();
    } catch (const audio::AudioUnitError&) {
        throw QuorbelError("Could not set up the audio format.");
    }
    const double s = std::isfinite(strength) ? std::clamp(strength, 0.0, 1.0) : 0.0;
    unit->setParameter(0, s >= 1 ? 100.0 : s * 100.0);
    unit->setParameter(1, 0);

    av::AudioTrackReader reader(track, av::AudioTrackReader::Options{kRate, 1});

    av::PendingFile file(to);
    av::MediaWriter writer(file.path(), containerFor(to));
    av::AudioEncoderSettings settings{kRate, 1, kBitRate, wantsPCM(to) ? av::AudioCodec::pcm16 : av::AudioCodec::aac};
    const int input = writer.addAudioInput(settings);
    writer.setMovieTimescale(kRate);
    writer.start();

    // The unit hands out what went in `skip` frames later: the first `skip`
    // frames out are dropped and as many are flushed after the end, so the
    // file lines up with the track sample for sample.
    int64_t skip = audio::VoiceUnit::latencyFrames();
    std::vector<float> chunk(kChunk);
    auto render = [&](int n) {
        unit->process(chunk.data(), chunk.data(), n);
        int from = 0;
        if (skip > 0) {
            from = static_cast<int>(std::min<int64_t>(skip, n));
            skip -= from;
        }
        if (from < n && !writer.appendAudio(input, chunk.data() + from, n - from))
            throw av::MediaError(writer.error());
    };

    double lastReported = 0;
    try {
        for (int64_t done = 0; done < total;) {
            const int n = static_cast<int>(std::min<int64_t>(kChunk, total - done));
            reader.read(first + done, n, chunk.data());
            render(n);
            done += n;
            const double f = static_cast<double>(done) / kRate / std::max(seconds, 0.1);
            if (progress && f - lastReported > 0.02) {
                progress(std::min(f, 1.0));
                lastReported = f;
            }
            if (cancel.stop_requested())
                throw CancellationError();
        }
        // The tail: silence pushes out what the unit still holds.
        for (int64_t left = audio::VoiceUnit::latencyFrames(); left > 0;) {
            const int n = static_cast<int>(std::min<int64_t>(kChunk, left));
            std::fill(chunk.begin(), chunk.begin() + n, 0.0f);
            render(n);
            left -= n;
        }
        if (cancel.stop_requested())
            throw CancellationError();
        writer.finish();
    } catch (const audio::AudioUnitError&) {
        writer.cancel();
        throw QuorbelError("Audio clean-up stopped.");
    } catch (...) {
        writer.cancel();
        throw;
    }
    if (!file.commit())
        throw QuorbelError("Couldn't save \"" + to.filename().string() + "\".");
    if (progress)
        progress(1.0);
}

} // namespace quorbel::NoiseReducer
