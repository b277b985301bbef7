#include "media/caption_builder.h"
#include "model/json_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quorbel;
using namespace quorbel::CaptionBuilder;

namespace {

TranscriptWord word(const std::string& text, double start, double end)
{
    return TranscriptWord {0, text, start, end};
}

// Words of the given texts, each `length` long, `gap` apart.
std::vector<TranscriptWord> evenWords(const std::vector<std::string>& texts, double length = 0.3, double gap = 0.1)
{
    std::vector<TranscriptWord> out;
    double t = 0;
    for (const auto& text : texts) {
        out.push_back(word(text, t, t + length));
        t += length + gap;
    }
    return out;
}

std::vector<std::string> captionTexts(const std::vector<Caption>& captions)
{
    std::vector<std::string> out;
    for (const auto& c : captions)
        out.push_back(c.text);
    return out;
}

} // namespace

TEST(CaptionBuilderFromWords, GroupsByPauseWordCountLengthAndSentenceEnd)
{
    struct Row {
        const char* name;
        std::vector<TranscriptWord> words;
        std::vector<std::string> texts;
    };
    const std::string nineteen = "abcdefghijklmnopqrs"; // 19 characters: two joined are 39
    const std::vector<Row> table {
        {"nothing", {}, {}},
        {"eight short words", evenWords({"a", "b", "c", "d", "e", "f", "g", "h"}), {"a b c d e f g", "h"}},
        {"pause of 0.6 joins", {word("one", 0, 0.4), word("two", 1.0, 1.2)}, {"one two"}},
        {"pause of 0.61 splits", {word("one", 0, 0.4), word("two", 1.01, 1.2)}, {"one", "two"}},
        {"40 characters join", evenWords({nineteen, "x"}), {nineteen + " x"}},
        {"41 characters split", evenWords({nineteen, nineteen, "xy"}), {nineteen + " " + nineteen, "xy"}},
        {"40 characters with graphemes", evenWords({"ééééééééééééééééééé", "🇫🇷"}), {"ééééééééééééééééééé 🇫🇷"}},
        {"second word's full stop runs on", evenWords({"Hi", "there.", "Friend", "again."}), {"Hi there. Friend again."}},
        {"third word's full stop closes", evenWords({"One", "two", "three.", "Four"}), {"One two three.", "Four"}},
        {"question mark closes too", evenWords({"Is", "it", "done?", "Yes"}), {"Is it done?", "Yes"}},
    };
    for (const auto& row : table)
        EXPECT_EQ(captionTexts(fromWords(row.words)), row.texts) << row.name;
}

TEST(CaptionBuilderFromWords, HoldsUntilTheNextCaptionAtMostAThirdOfASecondAndCarriesItsWords)
{
    const auto one = fromWords({word("Solo", 1.0, 1.5)});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_DOUBLE_EQ(one[0].start, 1.0);
    EXPECT_DOUBLE_EQ(one[0].end, 1.85);
    EXPECT_EQ(one[0].words, (std::vector<CaptionWord> {{"Solo", 1.0, 1.5}}));

    const auto eight = fromWords(evenWords({"a", "b", "c", "d", "e", "f", "g", "h"}));
    ASSERT_EQ(eight.size(), 2u);
    EXPECT_NEAR(eight[0].end, eight[0].words.back().end + 0.1, 1e-9); // the next starts 0.1 s later
    EXPECT_NEAR(eight[1].end, eight[1].words.back().end + 0.35, 1e-9);
    EXPECT_EQ(eight[0].words.size(), 7u);
    EXPECT_NE(eight[0].id, eight[1].id);

    // Overlapping times: no hold at all.
    const auto overlap = fromWords(evenWords({"One", "two", "three.", "Four"}, 0.3, -0.1));
    ASSERT_EQ(overlap.size(), 2u);
    EXPECT_DOUBLE_EQ(overlap[0].end, overlap[0].words.back().end);
    // A long pause holds 0.35 s.
    const auto apart = fromWords({word("Wait", 0, 0.5), word("now", 2, 2.5)});
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_DOUBLE_EQ(apart[0].end, 0.85);
}

TEST(CaptionBuilderParseTime, ReadsOneToThreeFieldsOfPlainDecimals)
{
    const std::vector<std::pair<std::string, std::optional<double>>> table {
        {"00:00:01,000", 1},
        {"00:00:02,000 align:start position:10%", 2},
        {"00:01:02,500", 62.5},
        {"01:02.5", 62.5},
        {"7", 7},
        {"\t 00:00:03.25 \t", 3.25},
        {"100:00:00,000", 360000},
        {"-1.5", -1.5},
        {"1e1", 10},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"ab:cd", std::nullopt},
        {"1:00:00:00", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"1,5,0", std::nullopt},
        {"12abc", std::nullopt},
    };
    for (const auto& [text, expected] : table)
        EXPECT_EQ(parseTime(text), expected) << '"' << text << '"';
}

TEST(CaptionBuilderParseTimed, KeepsOnlyWellFormedCuesWithText)
{
    const std::string vtt = "WEBVTT\r\n\r\nNOTE a comment --> not a cue? no: two parts\r\n\r\n"
                            "intro\r\n00:00:01.000 --> 00:00:02.500 align:start\r\n<v Roger>Hello <b>there</b></v>\r\n\r\n"
                            "2\n00:00:03,000 --> 00:00:03,000\nZero length\n\n"
                            "3\n00:00:05,000 --> 00:00:04,000\nBackwards\n\n"
                            "4\n00:00:06,000 --> 00:00:07,000\n<i> </i>\n\n"
                            "5\n00:00:08,000 --> 00:00:09,000 --> 00:00:10,000\nTwo arrows\n\n"
                            "6\r00:00:10,000 --> 00:00:12,000\rFirst line\r  second line  \n\n"
                            "no time here\njust text\n\n"
                            "7\n00:00:13,000 --> 00:00:14,000\n\tTabbed\t";
    const std::vector<TimedLine> expected {
        {1, 2.5, "Hello there"},
        {10, 12, "First line   second line"},
        {13, 14, "Tabbed"},
    };
    // The note block has "-->" but its parts are no times, so it falls away too.
    EXPECT_EQ(parseTimed(vtt), expected);
    EXPECT_TRUE(parseTimed("").empty());
}

TEST(CaptionBuilderScriptLines, SentencesOfAtMostSevenWordsPerLine)
{
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    const std::vector<Row> table {
        {"sixteen words", "a b c d e f g h i j k l m n o p", {"a b c d e f g", "h i j k l m n", "o p"}},
        {"two sentences on a line", "Hello there. How are you?", {"Hello there.", "How are you?"}},
        {"ellipsis", "Well... ok", {"Well.", ".", ".", "ok"}},
        {"lines and blank lines", "First line\r\n\r\n\t  Second  line  \n", {"First line", "Second line"}},
        {"a lone carriage return stays", "one\rtwo", {"one\rtwo"}},
        {"nothing", " \n\t\n", {}},
    };
    for (const auto& row : table)
        EXPECT_EQ(scriptLines(row.text), row.lines) << row.name;
}

TEST(CaptionBuilderAlign, SharesWordsByLineWeight)
{
    const auto words = evenWords({"w0", "w1", "w2", "w3", "w4", "w5"}, 0.5, 0.5); // starts 0, 1, 2…
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        std::vector<TranscriptWord> words;
        std::vector<std::pair<double, double>> times;
    };
    const std::vector<Row> table {
        {"no words", {"a b"}, {}, {}},
        {"even", {"a b c", "d e f"}, words, {{0, 2.7}, {3, 5.7}}},
        {"fewer words than lines", {"a", "b", "c"}, {words[0], words[1]}, {{0, 0.7}, {1, 1.7}}},
        {"a heavy line takes several", {"a b c d e f g", "k", "l"},
         {words[0], words[1], words[2]}, {{0, 1.7}, {2, 2.7}}},
        {"one line, all words", {"only"}, words, {{0, 5.7}}},
    };
    for (const auto& row : table) {
        const auto captions = align(row.lines, row.words);
        ASSERT_EQ(captions.size(), row.times.size()) << row.name;
        for (size_t i = 0; i < captions.size(); ++i) {
            EXPECT_NEAR(captions[i].start, row.times[i].first, 1e-9) << row.name;
            EXPECT_NEAR(captions[i].end, row.times[i].second, 1e-9) << row.name;
            EXPECT_EQ(captions[i].text, row.lines[i]) << row.name;
            EXPECT_TRUE(captions[i].words.empty());
        }
    }
}

TEST(CaptionBuilderDistribute, SpreadsByCharactersOverTheKeptTime)
{
    EXPECT_TRUE(distribute({"a"}, TimeMap()).empty());
    EXPECT_TRUE(distribute({}, TimeMap({{0, 10}})).empty());
    // Kept: 0–4 and 6–10 (8 s). Lines of 2 and 6 characters: 2 s and 6 s of output.
    const auto captions = distribute({"ab", "cdefgh"}, TimeMap({{0, 4}, {6, 10}}));
    ASSERT_EQ(captions.size(), 2u);
    EXPECT_NEAR(captions[0].start, 0, 1e-9);
    EXPECT_NEAR(captions[0].end, 1.999, 1e-9);
    EXPECT_NEAR(captions[1].start, 2, 1e-9);
    EXPECT_NEAR(captions[1].end, 9.999, 1e-9); // straddles the cut, source times on both sides
}

TEST(CaptionBuilderSrt, WritesTheGoldenTextOnTheOutputTimeline)
{
    auto caption = [](double start, double end, const std::string& text) {
        Caption c;
        c.start = start;
        c.end = end;
        c.text = text;
        return c;
    };
    const TimeMap map({{0, 3}, {5, 70}});
    const std::vector<Caption> captions {
        caption(64.5, 65.0, "Étienne says “ça va”"),
        caption(0.5, 2.0, "Hello there, world."),
        caption(3.5, 4.5, "Inside the cut"),
        caption(6.0, 7.25, "After the cut"),
        caption(10.0, 10.04, "Too short"),
    };
    const auto golden = readFile(std::filesystem::path(QUORBEL_TESTS_DIR) / "media/golden/captions.srt");
    ASSERT_TRUE(golden);
    EXPECT_EQ(srt(captions, map), *golden);
    EXPECT_EQ(srt({}, map), "");
    EXPECT_EQ(srt(captions, TimeMap()), ""); // no spans: every time maps to 0
}

TEST(CaptionBuilderSrt, StampsRoundToMillisecondsWithUnboundedHours)
{
    const std::vector<std::pair<double, std::string>> table {
        {62.5, "00:01:02,500"},      {360000, "100:00:00,000"}, {-3, "00:00:00,000"},
        {0.0005, "00:00:00,001"},    {3599.9994, "00:59:59,999"}, {std::nan(""), "00:00:00,000"},
        {3661.001, "01:01:01,001"},
    };
    for (const auto& [seconds, text] : table)
        EXPECT_EQ(stamp(seconds), text) << seconds;
}
