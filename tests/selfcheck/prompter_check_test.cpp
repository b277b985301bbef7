// The teleprompter matching check run by the real executable: its synthetic
// lines, takes without a usable transcript, a take's voice followed through
// a script with a sentence it never says, and sound that cannot be read.

#include "selfcheck/run_quorbel.h"
#include "support/noisy_speech.h"
#include "support/speech_samples.h"

#include "model/transcript.h"

#include <gtest/gtest.h>

#include <regex>

namespace quorbel::test {
namespace {

namespace fs = std::filesystem;
using namespace quorbel::testing;

const std::string kSynthetic = "promptercheck: synthetic \"hello and\" -> word 1 (and)\n"
                               "promptercheck: synthetic \"hello and welcome today\" -> word 3 (today)\n"
                               "promptercheck: synthetic \"hello and welcome today I'll show you how\" -> word 7 (how)\n"
                               "promptercheck: synthetic \"um so\" -> word 7 (how)\n"
                               "promptercheck: synthetic \"how we cord your screen\" -> word 7 (how)\n"
                               "promptercheck: synthetic \"how we cord your screen and camera together\" -> "
                               "word 14 (together)\n";

// A take whose transcript holds the clips' 71 words, as a recogniser wrote them.
fs::path takeWithTranscript(const ScratchFolder& scratch, std::size_t words = 71)
{
    const fs::path take = scratch / "Take 1";
    fs::create_directories(take);
    Transcript transcript;
    for (const auto& clip : speechClips())
        for (const auto& w : clip.words)
            if (transcript.words.size() < words)
                transcript.words.push_back({std::int64_t(transcript.words.size()), w, 0, 0});
    transcript.write(take);
    return take;
}

// The first `count` clips said 1 s apart, as AAC.
void writeVoice(const fs::path& file, std::size_t count)
{
    std::vector<Placement> layout;
    double at = 1;
    for (const auto& clip : speechClips())
        if (layout.size() < count) {
            layout.push_back({clip, at});
            at = layout.back().end() + 1;
        }
    QTemporaryDir dir;
    const fs::path wav = fs::path(dir.path().toStdString()) / "voice.wav";
    writeWav(wav, layoutSamples(at, layout));
    ffmpeg({"-i", q(wav), "-ar", "48000", "-c:a", "aac", "-b:a", "96k", q(file)});
}

RunResult check(const fs::path& take)
{
    const auto result = runQuorbel({}, {{"QUORBEL_PROMPTERCHECK", take.string()}}, 180000);
    EXPECT_TRUE(result.finished) << take;
    return result;
}

TEST(PrompterCheck, SyntheticLinesFirstThenNoTranscriptWithoutTwentyOneWords)
{
    ScratchFolder scratch;
    const fs::path bare = scratch / "bare";
    fs::create_directories(bare);
    const fs::path broken = scratch / "broken";
    fs::create_directories(broken);
    std::ofstream(broken / "transcript.json") << "{\"words\": [";
    const fs::path twenty = takeWithTranscript(scratch, 20);
    writeVoice(twenty / "mic-clean.m4a", 1);
    for (const auto& take : {bare, broken, twenty}) {
        const auto result = check(take);
        EXPECT_EQ(result.out, kSynthetic + "promptercheck: no transcript\n") << take << result.err;
        EXPECT_EQ(result.status, 0) << take;
    }
}

TEST(PrompterCheck, TheTakesVoiceIsFollowedOverTheUnsaidSentenceToWhereItStops)
{
    struct Row {
        std::size_t clips;
        int fewest, most; // where the matcher may end (the script's last word is 85)
    };
    // The clips' last words are words 21, 29, 43, 62 and 70 of the
    // transcript; the unsaid sentence (15 words) goes in before its word 35,
    // so the third clip ends at script word 58 and the fifth at 85.
    for (const Row row : {Row {5, 82, 85}, Row {3, 55, 61}}) {
        ScratchFolder scratch;
        const fs::path take = takeWithTranscript(scratch);
        writeVoice(take / "mic-clean.m4a", row.clips);
        writeVoice(take / "capture.mov", 5); // the cleaned voice is preferred
        const auto result = check(take);
        EXPECT_EQ(result.status, 0) << result.err;
        ASSERT_TRUE(result.out.starts_with(kSynthetic)) << result.out;
        const auto lines = result.lines();
        ASSERT_GE(lines.size(), 8u) << result.out;
        EXPECT_EQ(lines[6], "promptercheck: script has 86 words; the unsaid sentence starts at word 35");

        const std::regex progress(R"re(promptercheck: heard (\d+) words -> script word (\d+) "(\S+)")re");
        const std::regex last(
            R"re(promptercheck: (\d+) partial results, ended at word (\d+) of 85, went backwards 0 times)re");
        int before = -1;
        bool overTheUnsaid = false;
        for (size_t i = 7; i + 1 < lines.size(); ++i) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(lines[i], m, progress)) << lines[i];
            const int word = std::stoi(m[2]);
            EXPECT_GT(word, before) << lines[i];
            overTheUnsaid = overTheUnsaid || (before < 35 && word > 49);
            before = word;
        }
        EXPECT_TRUE(overTheUnsaid) << result.out;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines.back(), m, last)) << result.out;
        EXPECT_GE(std::stoi(m[1]), 50) << "partial results";
        EXPECT_GE(std::stoi(m[2]), row.fewest) << result.out;
        EXPECT_LE(std::stoi(m[2]), row.most) << result.out;
    }
}

TEST(PrompterCheck, SoundThatCannotBeReadIsAFailureBeforeTheCounts)
{
    struct Row {
        const char* what;
        std::vector<std::string> garbage; // files of the take that are not sound
        const char* named;               // the file the failure names
    };
    const std::vector<Row> table {
        {"a damaged cleaned voice", {"mic-clean.m4a"}, "mic-clean.m4a"},
        {"only a damaged camera movie", {"capture.mov"}, "capture.mov"},
        {"no sound at all", {}, "capture.mov"},
    };
    for (const auto& row : table) {
        ScratchFolder scratch;
        const fs::path take = takeWithTranscript(scratch);
        for (const auto& name : row.garbage)
            std::ofstream(take / name) << "not sound";
        const auto result = check(take);
        const auto lines = result.lines();
        ASSERT_EQ(lines.size(), 9u) << row.what << "\n" << result.out;
        EXPECT_TRUE(lines[7].starts_with("promptercheck failed: ")) << row.what << ": " << lines[7];
        EXPECT_NE(lines[7].find(row.named), std::string::npos) << row.what << ": " << lines[7];
        EXPECT_EQ(lines[8], "promptercheck: 0 partial results, ended at word -1 of 85, went backwards 0 times")
            << row.what;
        EXPECT_EQ(result.status, 1) << row.what;
    }
}

} // namespace
} // namespace quorbel::test
