// The voice unit on real speech: where its output lines up with its input,
// what the strength does, and how much steady noise it takes out.

#include "platform/audio/voice_unit.h"
#include "support/noisy_speech.h"

#include <gtest/gtest.h>

namespace quorbel::test {
namespace {

using audio::VoiceUnit;

// Runs `in` through a new unit in chunks of varying size, as a reader hands them.
std::vector<float> throughUnit(const std::vector<float>& in, double strength)
{
    VoiceUnit unit;
    unit.setParameter(0, strength);
    unit.setParameter(1, 0);
    std::vector<float> out(in.size());
    const int sizes[] = {4096, 333, 1000, 480, 1};
    size_t at = 0;
    for (int k = 0; at < in.size(); ++k) {
        const int n = int(std::min<size_t>(size_t(sizes[k % 5]), in.size() - at));
        unit.process(in.data() + at, out.data() + at, n);
        at += size_t(n);
    }
    return out;
}

std::vector<float> espeakSpeech()
{
    QTemporaryDir dir;
    const auto wav = std::filesystem::path(dir.path().toStdString()) / "said.wav";
    int code = 0;
    const std::string said = runTool("espeak-ng", {"-w", q(wav), "The quick brown fox jumps over the lazy dog, "
                                                               "and then it rests a while in the sun."}, &code);
    EXPECT_EQ(code, 0) << said;
    return decodeMono(wav);
}

TEST(VoiceUnit, OutputLinesUpWithSpeechAtTheReportedDelay)
{
    const NoisySpeech librivox = makeNoisySpeech();
    const struct {
        const char* name;
        std::vector<float> input;
    } cases[] = {{"LibriVox with pink noise", librivox.noisy},
                 {"LibriVox alone", librivox.speech},
                 {"espeak-ng", espeakSpeech()}};
    EXPECT_EQ(VoiceUnit::latencyFrames(), 815);
    EXPECT_NEAR(VoiceUnit::latencySeconds(), 815.0 / 48000, 1e-12);
    for (const auto& c : cases) {
        ASSERT_GT(c.input.size(), size_t(3 * kSpeechRate)) << c.name;
        for (double strength : {100.0, 60.0}) {
            const std::vector<float> out = throughUnit(c.input, strength);
            ASSERT_EQ(out.size(), c.input.size());
            // Three seconds of the voice against the whole output, lags 0…1500.
            const std::vector<float> window(c.input.begin() + kSpeechRate, c.input.begin() + 4 * kSpeechRate);
            const std::vector<float> shifted(out.begin() + kSpeechRate, out.end());
            EXPECT_NEAR(bestLag(window, shifted, 0, 1500), VoiceUnit::latencyFrames(), 1)
                << c.name << " at strength " << strength;
        }
    }
}

TEST(VoiceUnit, StrengthZeroGivesTheDelayedInputExactly)
{
    const std::vector<float> in = makeNoisySpeech().noisy;
    for (double strength : {0.0, -1.0, -50.0}) {
        const std::vector<float> out = throughUnit(in, strength);
        const size_t L = size_t(VoiceUnit::latencyFrames());
        size_t wrong = 0;
        for (size_t i = 0; i < L; ++i)
            wrong += out[i] != 0.0f;
        for (size_t i = L; i < in.size(); ++i)
            wrong += out[i] != in[i - L];
        EXPECT_EQ(wrong, 0u) << "strength " << strength;
    }
}

TEST(VoiceUnit, ParametersAreLimited)
{
    const struct {
        double set;
        double strength;
    } cases[] = {{-1, 0}, {0, 0}, {42.5, 42.5}, {100, 100}, {150, 100}, {std::nan(""), 0}};
    for (const auto& c : cases) {
        VoiceUnit unit;
        unit.setParameter(0, c.set);
        unit.setParameter(1, 7);
        EXPECT_EQ(unit.parameter(0), c.strength) << c.set;
        EXPECT_EQ(unit.parameter(1), 0.0);
    }
    EXPECT_EQ(VoiceUnit().parameter(0), 100.0); // full strength unless told
}

TEST(VoiceUnit, FullStrengthTakesSteadyNoiseOutOfThePauses)
{
    const NoisySpeech s = makeNoisySpeech();
    std::vector<float> out = throughUnit(s.noisy, 100);
    out.erase(out.begin(), out.begin() + VoiceUnit::latencyFrames()); // line up with the input
    std::vector<Stretch> pauses = s.pauses;
    pauses.back().to = std::min(pauses.back().to, out.size());
    const double before = levelOver(s.noisy, pauses);
    const double after = levelOver(out, pauses);
    EXPECT_LE(after, before - 12) << "noise " << before << " dB before, " << after << " dB after";
    // At half strength half the dry signal remains: the noise falls by about 6 dB.
    std::vector<float> half = throughUnit(s.noisy, 50);
    half.erase(half.begin(), half.begin() + VoiceUnit::latencyFrames());
    const double halfLevel = levelOver(half, pauses);
    EXPECT_GT(halfLevel, after + 3);
    EXPECT_LT(halfLevel, before - 3);
}

} // namespace
} // namespace quorbel::test
