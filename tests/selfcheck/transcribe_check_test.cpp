#include "selfcheck/run_quorbel.h"
#include "support/speech_samples.h"

#include "model/json_support.h"
#include "model/transcript.h"
#include "selfcheck/transcribe_check.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <regex>

namespace quorbel::test {
namespace {

using namespace quorbel::testing;

TEST(TranscribeCheck, WordsFileFormat)
{
    EXPECT_EQ(Bench::wordsText({}), "");
    EXPECT_EQ(Bench::wordsText({{0, "Hello", 0.126, 0.5}, {1, "world.", 61.004, 61.5}}), "0.13\tHello\n61.00\tworld.");
    EXPECT_EQ(Bench::wordsFile("/a/talk.mov"), std::filesystem::path("/a/talk.mov.words.txt"));
}

TEST(TranscribeCheck, WritesTheWordsBesideTheFileAndPrintsNothing)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    const auto clip = speechClips()[1]; // "he was not an ill disposed young man"
    const auto speech = folder / "speech.wav";
    writeWav(speech, layoutSamples(5, {{clip, 1.0}}));
    const auto noise = folder / "noise.wav";
    writeWav(noise, layoutSamples(3, {}));

    struct Row {
        std::filesystem::path input;
        std::optional<std::string> expectedStart; // none: no words file at all
    };
    const std::vector<Row> table {
        {speech, "1."},
        {noise, "ERROR No speech was found in this take."},
        {folder / "missing" / "x.wav", std::nullopt}, // its folder cannot take the words file
    };
    for (const auto& row : table) {
        const auto result = runQuorbel({}, {{"QUORBEL_TRANSCRIBE", row.input.string()}}, 240000);
        ASSERT_TRUE(result.finished) << row.input;
        EXPECT_EQ(result.status, 0) << row.input << result.err;
        EXPECT_EQ(result.out, "") << row.input;
        const auto text = readFile(Bench::wordsFile(row.input));
        if (!row.expectedStart) {
            EXPECT_FALSE(text) << row.input;
            continue;
        }
        ASSERT_TRUE(text) << row.input;
        EXPECT_TRUE(text->starts_with(*row.expectedStart)) << *text;
        EXPECT_FALSE(text->ends_with("\n"));
    }
    const auto words = *readFile(Bench::wordsFile(speech));
    std::vector<std::string> said;
    const std::regex line(R"((\d+\.\d\d)\t(\S+))");
    std::istringstream lines(words);
    for (std::string l; std::getline(lines, l);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        said.push_back(m[2]);
    }
    EXPECT_LE(wordErrors(clip.words, said), 3u) << words; // of 8
}

} // namespace
} // namespace quorbel::test
