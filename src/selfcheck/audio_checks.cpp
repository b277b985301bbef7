#include "selfcheck/audio_checks.h"

#include "editor/model/noise_reducer.h"
#include "export/audio_export.h"
#include "media/music_media.h"
#include "media/source_media.h"
#include "media/voice_activity.h"
#include "model/json_support.h"
#include "model/music_settings.h"
#include "model/quorbel_error.h"
#include "model/recording_meta.h"
#include "platform/av/asset.h"
#include "pipeline/music_mix.h"
#include "pipeline/composition_builder.h"
#include "selfcheck/bench_output.h"

#include <chrono>
#include <system_error>

namespace quorbel::Bench {

namespace {

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Runs `body`; an exception becomes the check's failure line.
template <typename F>
bool guarded(std::string_view check, F&& body)
{
    try {
        body();
        return true;
    } catch (const std::exception& error) {
        reportFailure(check, error);
    } catch (...) {
        reportFailure(check, "an unexpected error");
    }
    return false;
}

RecordingMeta metaOrDefault(const Recording& take)
{
    return RecordingMeta::read(take.folder).value_or(RecordingMeta {});
}

} // namespace

std::filesystem::path voiceFileFor(const std::filesystem::path& output)
{
    std::filesystem::path voice = output;
    return voice.replace_extension("voice.txt");
}

void denoiseCheck(const std::vector<std::filesystem::path>& parts, const Completion& done)
{
    guarded("denoise", [&] {
        const auto asset = av::Asset::open(parts.at(0), av::InputFormat::audio);
        const auto tracks = asset->tracks(av::MediaKind::audio);
        if (tracks.empty()) {
            say("no audio");
            return;
        }
        const double started = wallSeconds();
        NoiseReducer::clean(asset, tracks.front(), parts.at(1), 1.0);
        say("denoise: done in " + fixed(wallSeconds() - started, 1) + " s");
    });
    done();
}

void audioCheck(const Recording& take, const Completion& done)
{
    guarded("audiocheck", [&] {
        const RecordingMeta meta = metaOrDefault(take);
        const auto capture = av::Asset::open(take.folder / "capture.mov");
        const auto mics = capture->tracks(av::MediaKind::audio);
        if (!mics.empty())
            NoiseReducer::clean(capture, mics.front(), take.folder / "mic-clean.m4a", 1.0);
        const struct {
            bool cleanMic;
            const char* name;
        } passes[] = {{false, "check-original.m4a"}, {true, "check-clean.m4a"}};
        for (const auto& pass : passes) {
            const SourceMedia media = SourceMedia::load(take, meta, pass.cleanMic, false);
            const BaseComposition base = CompositionBuilder::build(media, {Span {0, media.duration}});
            // An earlier file of that name stays until the new one is complete.
            CompositionBuilder::exportAudio(*base.composition, std::nullopt, take.folder / pass.name);
            say(std::string("audiocheck: wrote ") + pass.name + ", mic tracks " + std::to_string(media.micAudio.size()));
        }
    });
    done();
}

void musicCheck(const Recording& take, const std::filesystem::path& music, const std::filesystem::path& to,
                const Completion& done)
{
    guarded("musiccheck", [&] {
        const RecordingMeta meta = metaOrDefault(take);
        const SourceMedia media = SourceMedia::load(take, meta, false, false);
        const MusicMedia opened = MusicMedia::load(music);

        const double started = wallSeconds();
        const std::vector<Span> voice = VoiceActivity::detect(media);
        const double took = wallSeconds() - started;
        std::string first;
        for (size_t i = 0; i < voice.size() && i < 4; ++i)
            first += (i ? ", " : "") + fixed(voice[i].start, 1) + "\u2013" + fixed(voice[i].end, 1);
        say("musiccheck: " + std::to_string(voice.size()) + " speech stretches in " + fixed(took, 2) + "s; first: "
            + first);

        BaseComposition base = CompositionBuilder::build(media, {Span {0, 50}, Span {60, 120}});
        MusicSettings settings;
        settings.file = music.filename().string();
        settings.title = "test";
        settings.start = 30;
        settings.end = 90;
        settings.volume = 0.5;
        settings.duck = true;
        settings.fade = true;
        CompositionBuilder::addMusic(opened, settings, media.duration, base);
        const auto mix = CompositionBuilder::audioMix(base, settings, media.duration, voice);
        say("musiccheck: music track " + (base.musicTrackID ? std::to_string(*base.musicTrackID) : "none") + ", mix "
            + (mix ? "yes" : "none"));

        // An earlier file at the output stays until the new one is complete.
        CompositionBuilder::exportAudio(*base.composition, mix, to);

        std::string text;
        for (const Span& s : voice) {
            if (!text.empty())
                text += ' ';
            text += fixed(CompositionBuilder::outputTime(base.timeMap.spans(), s.start), 2) + "-"
                + fixed(CompositionBuilder::outputTime(base.timeMap.spans(), s.end), 2);
        }
        writeFileAtomically(voiceFileFor(to), text);
        say("musiccheck: wrote " + to.filename().string());
    });
    done();
}

} // namespace quorbel::Bench
