// The offline clean-up of a voice track: what it does to speech under steady
// noise, the exact length and kind of the file it writes, its progress, its
// cancellation and its failures.

#include "editor/model/noise_reducer.h"
#include "model/quorbel_error.h"
#include "support/noisy_speech.h"

#include <gtest/gtest.h>

namespace quorbel::test {
namespace {

namespace fs = std::filesystem;

using Folder = ScratchFolder;

std::shared_ptr<const av::AssetTrack> firstAudio(const std::shared_ptr<const av::Asset>& asset)
{
    const auto tracks = asset->tracks(av::MediaKind::audio);
    return tracks.empty() ? nullptr : tracks.front();
}

void cleanFile(const fs::path& from, const fs::path& to, double strength = 1.0, const NoiseReducer::Progress& p = {},
               std::stop_token cancel = {})
{
    const auto asset = av::Asset::open(from, av::InputFormat::audio);
    NoiseReducer::clean(asset, firstAudio(asset), to, strength, p, cancel);
}

TEST(NoiseReducer, CleansSteadyNoiseOutOfSpeechWithoutMovingIt)
{
    const NoisySpeech s = makeNoisySpeech();
    Folder f;
    // As recorded: AAC in a QuickTime movie, beside the exact float original.
    writeMono(f / "mic.mov", s.noisy, {"-c:a", "aac", "-b:a", "256k"});
    cleanFile(f / "mic.mov", f / "clean.wav");
    const std::vector<float> in = decodeMono(f / "mic.mov");
    const std::vector<float> out = decodeMono(f / "clean.wav");
    ASSERT_EQ(out.size(), in.size());

    const double noiseIn = levelOver(in, s.pauses), noiseOut = levelOver(out, s.pauses);
    const double voiceIn = levelOver(in, s.talking), voiceOut = levelOver(out, s.talking);
    const double speech = levelOver(s.speech, s.talking);
    const double snrGain = (voiceOut - noiseOut) - (voiceIn - noiseIn);
    const int lag = bestLag(s.speech, out, -480, 480);
    std::printf("[ measured ] pauses %.1f dB quieter, SNR gain %+.1f dB, speech level %+.1f dB, lag %d samples\n",
                noiseIn - noiseOut, snrGain, voiceOut - speech, lag);
    EXPECT_GE(noiseIn - noiseOut, 12.0);
    EXPECT_GE(snrGain, 10.0);
    EXPECT_GE(voiceOut - speech, -4.0);
    EXPECT_LE(std::abs(lag), 24) << "0.5 ms at 48 kHz";
}

TEST(NoiseReducer, FileKindFollowsTheExtensionAndLengthIsExact)
{
    Folder f;
    const struct {
        int frames;
        const char* name;
        const char* codec;
        const char* format;
    } cases[] = {
        {96123, "out.wav", "pcm_s16le", "wav"},     {96123, "out.WAV", "pcm_s16le", "wav"},
        {96123, "out.caf", "pcm_s16le", "caf"},     {96123, "out.Caf", "pcm_s16le", "caf"},
        {96123, "out.m4a", "aac", "mov,mp4,m4a,3gp,3g2,mj2"},
        {96123, "out.mp4", "aac", "mov,mp4,m4a,3gp,3g2,mj2"},
        {96123, "out.partial.m4a", "aac", "mov,mp4,m4a,3gp,3g2,mj2"},
        // Shorter than the unit's delay: still exactly as long as the track.
        {200, "short.wav", "pcm_s16le", "wav"},     {200, "short.m4a", "aac", "mov,mp4,m4a,3gp,3g2,mj2"},
    };
    std::vector<float> tone(96123);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.3 * std::sin(2 * M_PI * 440 * double(i) / kSpeechRate));
    writeMono(f / "long.wav", tone);
    writeMono(f / "short-src.wav", std::vector<float>(tone.begin(), tone.begin() + 200));
    for (const auto& c : cases) {
        const fs::path to = f / (std::string("k-") + c.name);
        cleanFile(f / (c.frames == 200 ? "short-src.wav" : "long.wav"), to);
        const auto probe = ffprobe(to);
        ASSERT_TRUE(probe.is_object() && probe.contains("streams")) << c.name;
        ASSERT_EQ(probe["streams"].size(), 1u) << c.name;
        const auto& st = probe["streams"][0];
        EXPECT_EQ(st.value("codec_name", ""), c.codec) << c.name;
        EXPECT_EQ(st.value("sample_rate", ""), "48000") << c.name;
        EXPECT_EQ(st.value("channels", 0), 1) << c.name;
        EXPECT_EQ(probe["format"].value("format_name", ""), c.format) << c.name;
        if (std::string(c.codec) == "aac") {
            // The stored length, exact to the sample.
            EXPECT_EQ(st.value("duration_ts", int64_t(-1)), c.frames) << c.name;
            EXPECT_EQ(st.value("time_base", ""), "1/48000") << c.name;
        } else {
            EXPECT_EQ(st.value("bits_per_sample", 0), 16) << c.name;
            EXPECT_EQ(decodeMono(to).size(), size_t(c.frames)) << c.name;
        }
    }
    const auto m4a = ffprobe(f / "k-out.m4a");
    EXPECT_EQ(m4a["format"]["tags"].value("major_brand", ""), "M4A ");
}

TEST(NoiseReducer, StrengthIsLimitedToNoneAndFull)
{
    const NoisySpeech s = makeNoisySpeech();
    Folder f;
    writeMono(f / "mic.wav", s.noisy);
    for (auto [strength, name] : {std::pair {-1.0, "minus.wav"}, {0.0, "zero.wav"}, {1.0, "full.wav"},
                                  {1.5, "over.wav"}})
        cleanFile(f / "mic.wav", f / name, strength);
    // No strength gives the input back, in place, to 16-bit precision.
    const std::vector<float> zero = decodeMono(f / "zero.wav");
    ASSERT_EQ(zero.size(), s.noisy.size());
    double worst = 0;
    for (size_t i = 0; i < zero.size(); ++i)
        worst = std::max(worst, std::abs(double(zero[i]) - s.noisy[i]));
    EXPECT_LE(worst, 1.0 / 32768 + 1e-7);
    EXPECT_EQ(readBytes(f / "minus.wav"), readBytes(f / "zero.wav"));
    EXPECT_EQ(readBytes(f / "over.wav"), readBytes(f / "full.wav"));
    EXPECT_NE(readBytes(f / "full.wav"), readBytes(f / "zero.wav"));
}

TEST(NoiseReducer, ProgressRisesInStepsOfAtLeastTwoPercentToOne)
{
    Folder f;
    writeMono(f / "long.wav", std::vector<float>(5 * kSpeechRate, 0.01f));
    writeMono(f / "tiny.wav", std::vector<float>(200, 0.01f));
    for (const char* source : {"long.wav", "tiny.wav"}) {
        std::vector<double> reports;
        cleanFile(f / source, f / "out.m4a", 1.0, [&](double v) { reports.push_back(v); });
        ASSERT_GE(reports.size(), 2u) << source;
        EXPECT_EQ(reports.back(), 1.0) << source;
        EXPECT_LE(reports.size(), 52u) << source;
        for (size_t i = 0; i + 2 < reports.size(); ++i)
            EXPECT_GT(reports[i + 1] - reports[i], 0.02) << source << " report " << i;
        if (std::string(source) == "tiny.wav") { // measured against 0.1 s: 200 / 4800
            EXPECT_NEAR(reports.front(), 200.0 / 4800, 1e-9);
        }
    }
}

TEST(NoiseReducer, CancellingLeavesNothingAndKeepsAnEarlierFile)
{
    Folder f;
    writeMono(f / "mic.wav", std::vector<float>(3 * kSpeechRate, 0.01f));
    for (bool earlier : {false, true}) {
        if (earlier) {
            writeMono(f / "out.m4a", std::vector<float>(4800, 0.2f), {"-c:a", "aac"});
        } else {
            fs::remove(f / "out.m4a");
        }
        const std::string before = earlier ? readBytes(f / "out.m4a") : "";
        std::stop_source cancel;
        EXPECT_THROW(cleanFile(f / "mic.wav", f / "out.m4a", 1.0, [&](double) { cancel.request_stop(); }, cancel.get_token()),
                     CancellationError);
        EXPECT_EQ(fs::exists(f / "out.m4a"), earlier);
        if (earlier) {
            EXPECT_EQ(readBytes(f / "out.m4a"), before);
        }
        const std::vector<std::string> expected =
            earlier ? std::vector<std::string> {"mic.wav", "out.m4a"} : std::vector<std::string> {"mic.wav"};
        EXPECT_EQ(f.names(), expected) << "no temporary file is left";
    }
}

TEST(NoiseReducer, FailuresNameTheCauseAndLeaveNothing)
{
    Folder f;
    writeMono(f / "mic.wav", std::vector<float>(4800, 0.01f));
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x64:r=10:d=1", q(f / "picture.mov")});
    const auto movie = av::Asset::open(f / "picture.mov");
    try {
        NoiseReducer::clean(movie, movie->tracks(av::MediaKind::video).front(), f / "out.m4a", 1.0);
        ADD_FAILURE() << "a picture track was cleaned";
    } catch (const QuorbelError& e) {
        EXPECT_EQ(e.message(), "Could not read the microphone audio.");
    }
    EXPECT_ANY_THROW(cleanFile(f / "mic.wav", f / "no-such-folder" / "out.m4a"));
    EXPECT_EQ(f.names(), (std::vector<std::string> {"mic.wav", "picture.mov"}));
}

} // namespace
} // namespace quorbel::test
