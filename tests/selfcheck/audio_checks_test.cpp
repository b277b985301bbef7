// The voice clean-up and music checks run by the real executable on takes
// and files made here: their lines, their exit status and the sound they write.

#include "selfcheck/audio_checks.h"
#include "selfcheck/run_quorbel.h"
#include "support/noisy_speech.h"

#include <gtest/gtest.h>

#include <regex>

namespace quorbel::test {
namespace {

namespace fs = std::filesystem;

using Folder = ScratchFolder;

// A silent screen movie of `seconds`, small and cheap.
void writeScreen(const fs::path& path, double seconds)
{
    ffmpeg({"-f", "lavfi", "-i", QString("testsrc2=s=64x64:r=2:d=%1").arg(seconds), "-c:v", "libx264", "-preset",
            "ultrafast", q(path)});
}

TEST(DenoiseCheck, CleansTheFirstTrackOrSaysWhyNot)
{
    const NoisySpeech s = makeNoisySpeech();
    Folder f;
    // Two sound tracks: the noisy voice first, a loud tone second.
    writeMono(f / "voice.wav", s.noisy);
    ffmpeg({"-i", q(f / "voice.wav"), "-f", "lavfi", "-i", "sine=f=440:r=48000:d=10", "-map", "0:a", "-map", "1:a",
            "-c:a", "aac", "-b:a", "256k", q(f / "two.mov")});
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x64:r=10:d=1", q(f / "silent.mov")});

    auto run = [&](const std::string& value) {
        const auto result = runQuorbel({}, {{"QUORBEL_DENOISE", value}}, 120000);
        EXPECT_TRUE(result.finished) << value;
        return result;
    };
    const auto done = run((f / "two.mov").string() + ":" + (f / "clean.m4a").string());
    EXPECT_TRUE(std::regex_match(done.out, std::regex("denoise: done in [0-9]+\\.[0-9] s\n"))) << done.out << done.err;
    EXPECT_EQ(done.status, 0);
    const std::vector<float> in = decodeMono(f / "voice.wav"), out = decodeMono(f / "clean.m4a");
    EXPECT_NEAR(double(out.size()), double(in.size()), 1024) << "the decoder may keep the encoder's tail";
    EXPECT_LE(levelOver(out, s.pauses), levelOver(in, s.pauses) - 12);
    EXPECT_LT(toneLevelBetween(out, 0.1, 0.9), -50) << "the second track's tone is not in it";

    const auto silent = run((f / "silent.mov").string() + ":" + (f / "nothing.m4a").string());
    EXPECT_EQ(silent.out, "no audio\n");
    EXPECT_EQ(silent.status, 0);
    EXPECT_FALSE(fs::exists(f / "nothing.m4a"));

    // A failure leaves a file already at the output as it was.
    const std::string before = readBytes(f / "clean.m4a");
    const auto missing = run((f / "missing.mov").string() + ":" + (f / "clean.m4a").string());
    EXPECT_TRUE(missing.out.starts_with("denoise failed: ")) << missing.out;
    EXPECT_EQ(std::count(missing.out.begin(), missing.out.end(), '\n'), 1);
    EXPECT_EQ(readBytes(f / "clean.m4a"), before);
}

TEST(AudioCheck, WritesTheTakesSoundAsRecordedAndCleaned)
{
    const NoisySpeech s = makeNoisySpeech();
    Folder f;
    const fs::path take = f / "Take 1";
    fs::create_directories(take);
    writeScreen(take / "screen.mov", double(s.noisy.size()) / kSpeechRate);
    writeMono(take / "capture.mov", s.noisy, {"-c:a", "aac", "-b:a", "256k"});

    for (int run = 0; run < 2; ++run) { // a second run replaces the three files
        const auto result = runQuorbel({}, {{"QUORBEL_AUDIOCHECK", take.string()}}, 180000);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.out, "audiocheck: wrote check-original.m4a, mic tracks 1\n"
                              "audiocheck: wrote check-clean.m4a, mic tracks 1\n")
            << result.err;
        EXPECT_EQ(result.status, 0);
    }
    const auto probe = ffprobe(take / "check-clean.m4a");
    ASSERT_TRUE(probe.contains("streams"));
    EXPECT_EQ(probe["streams"][0].value("codec_name", ""), "aac");
    EXPECT_EQ(probe["streams"][0].value("channels", 0), 2);
    EXPECT_EQ(probe["streams"][0].value("sample_rate", ""), "48000");

    const std::vector<float> original = decodeMono(take / "check-original.m4a");
    const std::vector<float> cleaned = decodeMono(take / "check-clean.m4a");
    const std::vector<float> mic = decodeMono(take / "mic-clean.m4a");
    EXPECT_NEAR(levelOver(original, s.pauses), levelOver(s.noisy, s.pauses), 1.0);
    EXPECT_LE(levelOver(cleaned, s.pauses), levelOver(original, s.pauses) - 12);
    EXPECT_LE(levelOver(mic, s.pauses), levelOver(s.noisy, s.pauses) - 12);
    EXPECT_LE(std::abs(bestLag(s.speech, cleaned, -480, 480)), 24) << "the cleaned voice stays in place";
}

TEST(AudioCheck, AFolderWithoutScreenMovieOnlyFails)
{
    Folder f;
    const fs::path take = f / "Take 1";
    fs::create_directories(take);
    writeMono(take / "capture.mov", std::vector<float>(kSpeechRate, 0.1f), {"-c:a", "aac"});
    const auto result = runQuorbel({}, {{"QUORBEL_AUDIOCHECK", take.string()}}, 120000);
    ASSERT_TRUE(result.finished);
    EXPECT_TRUE(result.out.starts_with("audiocheck failed: ")) << result.out;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
    EXPECT_FALSE(fs::exists(take / "check-original.m4a"));
}

TEST(MusicCheck, MixesDucksAndWritesTheVoiceInOutputTime)
{
    // 70 s: speech at 5 s, 33 s, 47 s (running into the cut at 50–60 s) and 62 s.
    std::vector<float> mic(size_t(70 * kSpeechRate), 0.0f);
    const struct {
        double at;
        const char* clip;
    } said[] = {{5, "0870"}, {33, "0880"}, {47, "0920"}, {62, "0930"}};
    for (const auto& s : said) {
        const auto voice = decodeMono(librivoxClip(s.clip));
        std::copy(voice.begin(), voice.end(), mic.begin() + ptrdiff_t(s.at * kSpeechRate));
    }
    Folder f;
    const fs::path take = f / "Take 1";
    fs::create_directories(take);
    writeScreen(take / "screen.mov", 70);
    writeMono(take / "capture.mov", mic, {"-c:a", "aac", "-b:a", "192k"});
    ffmpeg({"-f", "lavfi", "-i", "sine=f=440:r=48000:d=4", "-af", "volume=4", "-c:a", "aac", q(f / "song.m4a")});

    const auto result = runQuorbel(
        {}, {{"QUORBEL_MUSICCHECK", take.string() + ":" + (f / "song.m4a").string() + ":" + (f / "mix.m4a").string()}},
        240000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    const auto lines = result.lines();
    ASSERT_EQ(lines.size(), 3u) << result.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, std::regex("musiccheck: ([0-9]+) speech stretches in [0-9]+\\.[0-9]{2}s; "
                                                         "first: (.*)")))
        << lines[0];
    const int count = std::stoi(m[1]);
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("musiccheck: music track [0-9]+, mix yes"))) << lines[1];
    EXPECT_EQ(lines[2], "musiccheck: wrote mix.m4a");

    // The voice file: every stretch, in output time; none inside the cut.
    const std::string voice = readBytes(f / "mix.voice.txt");
    std::vector<std::pair<double, double>> spans;
    const std::regex entry("([0-9]+\\.[0-9]{2})-([0-9]+\\.[0-9]{2})");
    for (auto it = std::sregex_iterator(voice.begin(), voice.end(), entry); it != std::sregex_iterator(); ++it)
        spans.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    ASSERT_EQ(int(spans.size()), count) << voice;
    ASSERT_GE(count, 4) << voice;
    EXPECT_EQ(voice.back() != ' ' && voice.back() != '\n', true);
    EXPECT_NEAR(spans.front().first, 5, 0.3);
    bool endsAtCut = false, afterCut = false;
    for (const auto& [a, b] : spans) {
        endsAtCut |= a < 50 && b == 50.0;
        afterCut |= a >= 51.5 && a <= 52.5; // 62 s in the take
    }
    EXPECT_TRUE(endsAtCut) << voice;
    EXPECT_TRUE(afterCut) << voice;
    EXPECT_EQ(m[2].str().substr(0, 3), "5.0") << lines[0];

    // The music: absent before 30 s, at its level between speech, ducked under it.
    const std::vector<float> mix = decodeMono(f / "mix.m4a");
    EXPECT_NEAR(double(mix.size()) / kSpeechRate, 60, 0.1);
    const double full = 20 * std::log10(0.5 * 0.5); // the file's level times the volume
    EXPECT_LT(toneLevelBetween(mix, 20, 29), full - 40);
    EXPECT_NEAR(toneLevelBetween(mix, 39, 45), full, 1.5);
    EXPECT_NEAR(toneLevelBetween(mix, 33.6, 35.4), full + 20 * std::log10(0.3), 2.0);

    // A file that cannot be used: one failure line, the earlier mix kept, no voice file.
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x64:r=10:d=1", q(f / "picture.mov")});
    const std::string before = readBytes(f / "mix.m4a");
    fs::remove(f / "mix.voice.txt");
    const auto failed = runQuorbel(
        {},
        {{"QUORBEL_MUSICCHECK", take.string() + ":" + (f / "picture.mov").string() + ":" + (f / "mix.m4a").string()}},
        120000);
    ASSERT_TRUE(failed.finished);
    EXPECT_EQ(failed.out, "musiccheck failed: This file has no audio Quorbel can play.\n");
    EXPECT_EQ(readBytes(f / "mix.m4a"), before);
    EXPECT_FALSE(fs::exists(f / "mix.voice.txt"));
}

TEST(MusicCheck, VoiceFileSitsBesideTheOutput)
{
    const struct {
        const char* output;
        const char* voice;
    } cases[] = {{"/o/mix.m4a", "/o/mix.voice.txt"}, {"/o/mix", "/o/mix.voice.txt"},
                 {"/o/a.b.wav", "/o/a.b.voice.txt"}};
    for (const auto& c : cases)
        EXPECT_EQ(Bench::voiceFileFor(c.output), fs::path(c.voice)) << c.output;
}

} // namespace
} // namespace quorbel::test
