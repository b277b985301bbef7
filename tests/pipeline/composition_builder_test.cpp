#include "platform/av/media_test_support.h"

#include "media/music_media.h"
#include "media/source_media.h"
#include "platform/av/composition_reader.h"
#include "pipeline/music_mix.h"
#include "pipeline/composition_builder.h"

#include <QTemporaryDir>

using namespace quorbel;
using namespace quorbel::test;
using av::MediaKind;
using av::TimeRange;

namespace {

std::shared_ptr<av::AssetTrack> track(MediaKind kind, TimeRange range)
{
    auto t = std::make_shared<av::AssetTrack>();
    t->kind = kind;
    t->range = range;
    return t;
}

TrackInfo info(MediaKind kind, TimeRange range, int64_t base)
{
    return TrackInfo{track(kind, range), range, base};
}

// 10 s screen from 0, camera from 0 placed 0.25 s late, one audio of each kind.
SourceMedia media()
{
    SourceMedia m;
    m.screenVideo = info(MediaKind::video, {0, 6000}, 0);
    m.cameraVideo = info(MediaKind::video, {0, 6000}, -150);
    m.screenAudio = {info(MediaKind::audio, {0, 6000}, 0)};
    m.micAudio = {info(MediaKind::audio, {0, 6600}, -150)};
    m.duration = 10;
    m.screenSize = {1920, 1080};
    return m;
}

std::vector<std::array<int64_t, 3>> layout(const av::CompositionTrack& t)
{
    std::vector<std::array<int64_t, 3>> out;
    for (const auto& s : t.segments())
        out.push_back({s.targetStart, s.sourceRange.start, s.sourceRange.duration});
    return out;
}

using Layout = std::vector<std::array<int64_t, 3>>;

} // namespace

TEST(CompositionBuild, SpansLaidEndToEnd)
{
    const SourceMedia m = media();
    const auto base = CompositionBuilder::build(m, {{1, 3}, {5, 8}, {20, 30}});
    EXPECT_EQ(base.duration, 3000) << "2 s + 3 s; the span past the screen adds nothing";
    EXPECT_EQ(base.timeMap.spans().size(), 3u) << "kept as passed";
    const auto& c = *base.composition;
    EXPECT_EQ(layout(*c.track(base.screenTrackID)), (Layout{{0, 600, 1200}, {1200, 3000, 1800}}));
    ASSERT_TRUE(base.cameraTrackID.has_value());
    // The camera starts 0.25 s after the screen: source t lies at t − 0.25 s in it.
    EXPECT_EQ(layout(*c.track(*base.cameraTrackID)), (Layout{{0, 450, 1200}, {1200, 2850, 1800}}));
    const auto audio = c.tracks(MediaKind::audio);
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(layout(*audio[1]), (Layout{{0, 450, 1200}, {1200, 2850, 1800}}));

    // A camera that ends inside a span leaves the rest empty, never shifted;
    // material past the screen's end is cut there.
    SourceMedia late = m;
    late.cameraVideo = info(MediaKind::video, {0, 1200}, -300);           // 0.5 s late, 2 s long
    late.micAudio = {info(MediaKind::audio, {0, 9000}, 600)};               // runs on after the screen
    const auto b2 = CompositionBuilder::build(late, {{0, 4}, {8, 10}});
    EXPECT_EQ(layout(*b2.composition->track(*b2.cameraTrackID)), (Layout{{300, 0, 1200}}));
    const auto mic = b2.composition->tracks(MediaKind::audio)[1];
    EXPECT_EQ(layout(*mic), (Layout{{0, 600, 2400}, {2400, 5400, 1200}}));
    EXPECT_EQ(mic->timeRange().end(), b2.duration);
}

TEST(CompositionBuild, EmptyAndTinyPieces)
{
    const SourceMedia m = media();
    const auto none = CompositionBuilder::build(m, {});
    EXPECT_EQ(none.duration, 0);
    EXPECT_FALSE(none.cameraTrackID.has_value());
    EXPECT_TRUE(none.composition->tracks(MediaKind::audio).empty());
    EXPECT_EQ(none.composition->tracks(MediaKind::video).size(), 1u);

    // Windows of exactly 1/100 s are left out; a little more goes in.
    SourceMedia tiny = m;
    tiny.cameraVideo = info(MediaKind::video, {0, 6000}, 6000 - 6);  // 6 ticks = 1/100 s inside the span
    tiny.micAudio = {info(MediaKind::audio, {0, 6000}, 6000 - 7)};
    const auto b = CompositionBuilder::build(tiny, {{0, 10}});
    EXPECT_FALSE(b.cameraTrackID.has_value());
    const auto audio = b.composition->tracks(MediaKind::audio);
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(layout(*audio[1]), (Layout{{0, 5993, 7}})) << "7 ticks of the microphone's end";

    SourceMedia noAudio = m;
    noAudio.screenAudio.clear();
    noAudio.micAudio.clear();
    noAudio.cameraVideo.reset();
    const auto c = CompositionBuilder::build(noAudio, {{0, 1}});
    EXPECT_TRUE(c.composition->tracks(MediaKind::audio).empty());
    EXPECT_FALSE(c.cameraTrackID.has_value());
}

TEST(MusicMix, KeyTimesAndGains)
{
    auto withMusic = [](double length, std::vector<Span> spans = {}) {
        BaseComposition base = CompositionBuilder::build(media(), spans.empty() ? std::vector<Span>{{0, 10}} : spans);
        MusicMedia music;
        music.track = track(MediaKind::audio, {0, av::ticksOrZero(length)});
        music.range = music.track->range;
        return std::make_pair(base, music);
    };
    struct Case {
        const char* name;
        MusicSettings settings;
        std::vector<Span> voice;
        std::vector<std::pair<double, double>> gains; // (time, gain)
    };
    MusicSettings fade;
    fade.volume = 0.5;
    fade.duck = false;
    MusicSettings duck = fade;
    duck.fade = false;
    duck.duck = true;
    duck.volume = 1.5; // acts as 1
    MusicSettings shortFade = fade;
    shortFade.start = 2;
    shortFade.end = 3.5;
    const std::vector<Case> cases = {
        {"10 s with fades", fade, {}, {{0, 0}, {0.5, 0.25}, {1, 0.5}, {5, 0.5}, {8, 0.5}, {9, 0.25}, {10, 0}}},
        {"fades overlap", shortFade, {}, {{2, 0}, {2.5, 0.25}, {2.75, 0.375 * 0.5}, {3.5, 0}}},
        {"ducking under speech", duck, {{3, 5}},
         {{2.5, 1}, {2.75, 1}, {2.875, 0.65}, {3, 0.3}, {4, 0.3}, {5, 0.3}, {5.3, 0.65}, {5.6, 1}, {8, 1}}},
        {"1.1 s apart merge", duck, {{2, 3}, {4.1, 5}}, {{3.5, 0.3}, {4.0, 0.3}}},
        {"1.3 s apart stay two", duck, {{2, 3}, {4.3, 5}}, {{3.6, 1}}},
        {"speech of 0.05 s ignored", duck, {{4, 4.05}}, {{4.02, 1}}},
    };
    for (const auto& c : cases) {
        auto [base, music] = withMusic(4);
        CompositionBuilder::addMusic(music, c.settings, 10, base);
        ASSERT_TRUE(base.musicTrackID.has_value()) << c.name;
        const auto mix = CompositionBuilder::audioMix(base, c.settings, 10, c.voice);
        ASSERT_TRUE(mix.has_value()) << c.name;
        for (auto [t, g] : c.gains)
            EXPECT_NEAR(mix->inputParameters[0].gainAt(t), g, 1e-3) << c.name << " at " << t;
    }

    // Music 4 s long under 10 s of output: pieces of 4, 4 and 2 s.
    auto [base, music] = withMusic(4);
    CompositionBuilder::addMusic(music, fade, 10, base);
    EXPECT_EQ(layout(*base.composition->track(*base.musicTrackID)),
              (Layout{{0, 0, 2400}, {2400, 0, 2400}, {4800, 0, 1200}}));
    // A start after the last kept span: no track and no mix.
    auto [b2, m2] = withMusic(4, {{0, 2}});
    MusicSettings late = fade;
    late.start = 5;
    CompositionBuilder::addMusic(m2, late, 10, b2);
    EXPECT_FALSE(b2.musicTrackID.has_value());
    EXPECT_FALSE(CompositionBuilder::audioMix(b2, late, 10, {}).has_value());
    // Cuts shorten the stretch but the music plays on across them.
    EXPECT_DOUBLE_EQ(CompositionBuilder::outputTime({{0, 2}, {5, 8}}, 3.0), 2.0);
    EXPECT_DOUBLE_EQ(CompositionBuilder::outputTime({{0, 2}, {5, 8}}, 6.0), 3.0);
    EXPECT_DOUBLE_EQ(CompositionBuilder::outputTime({{0, 2}, {5, 8}}, 9.0), 5.0);
    EXPECT_DOUBLE_EQ(CompositionBuilder::outputTime({}, 9.0), 0.0);
}

TEST(MusicMix, DecodedMixLoopsAndDucks)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x64:r=30:d=10", "-c:v", "libx264", "-preset", "ultrafast",
            q(folder / "screen.mov")});
    // 4 s of music: 3.5 s of tone then 0.5 s of silence, so each loop shows.
    ffmpeg({"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*440*t)*lt(t\\,3.5):s=48000:d=4", "-c:a", "pcm_s16le",
            q(folder / "music.wav")});
    RecordingMeta meta;
    const SourceMedia m = SourceMedia::load(Recording{folder}, meta, false, false);
    BaseComposition base = CompositionBuilder::build(m, {{0, 10}});
    MusicSettings s;
    s.file = "music.wav";
    s.volume = 1;
    s.fade = false;
    s.duck = true;
    CompositionBuilder::addMusic(MusicMedia::loadFromTake(Recording{folder}, s.file), s, m.duration, base);
    const auto mix = CompositionBuilder::audioMix(base, s, m.duration, {{5, 6}});
    ASSERT_TRUE(mix.has_value());

    av::CompositionAudioReader reader(*base.composition, mix);
    std::vector<float> out(2 * 48000 * 10);
    int64_t got = 0;
    while (int n = reader.read(out.data() + got * 2, 1024))
        got += n;
    ASSERT_EQ(got, 10 * 48000);
    auto level = [&](double a, double b) { return rms(out, 2, size_t(a * 48000), size_t(b * 48000)); };
    const double full = 0.5 / std::sqrt(2.0);
    struct Window {
        double from, to, want;
    };
    for (const Window& w : {Window{0.5, 3.4, full}, Window{3.55, 3.95, 0}, Window{4.05, 4.7, full},
                            Window{5.05, 5.95, 0.3 * full}, Window{7.55, 7.95, 0}, Window{8.05, 9.45, full},
                            Window{9.55, 9.95, full}}) {
        EXPECT_NEAR(level(w.from, w.to), w.want, 0.01) << w.from << "–" << w.to;
    }
    // The ramps: halfway down 0.125 s before speech, halfway up 0.3 s after.
    EXPECT_NEAR(level(4.86, 4.89), 0.65 * full, 0.03);
    EXPECT_NEAR(level(6.285, 6.315), 0.65 * full, 0.03);

    // Fades: in over 1 s, out over 2 s, at half volume.
    BaseComposition faded = CompositionBuilder::build(m, {{0, 10}});
    s.fade = true;
    s.duck = false;
    s.volume = 0.5;
    CompositionBuilder::addMusic(MusicMedia::loadFromTake(Recording{folder}, s.file), s, m.duration, faded);
    av::CompositionAudioReader fadeReader(*faded.composition,
                                          CompositionBuilder::audioMix(faded, s, m.duration, {{5, 6}}));
    got = 0;
    while (int n = fadeReader.read(out.data() + got * 2, 1024))
        got += n;
    for (const Window& w : {Window{0.0, 0.05, 0.025 * 0.5 * full}, Window{0.48, 0.52, 0.5 * 0.5 * full},
                            Window{1.5, 3.4, 0.5 * full}, Window{5.05, 5.95, 0.5 * full},
                            Window{8.98, 9.02, 0.5 * 0.5 * full}, Window{9.95, 10.0, 0.0125 * 0.5 * full}}) {
        EXPECT_NEAR(level(w.from, w.to), w.want, 0.01) << "faded " << w.from << "–" << w.to;
    }
}
