// The script matcher: its words and ranges, the comparison of
// words and following a reader through the script.
#include "prompter/script_matcher.h"

#include <gtest/gtest.h>

namespace quorbel {
namespace {

std::vector<QString> list(std::initializer_list<const char16_t*> items)
{
    std::vector<QString> out;
    for (const char16_t* item : items)
        out.push_back(QString::fromUtf16(item));
    return out;
}

// The `i`-th of distinct words of three letters ("aaa", "aab", …): short
// words only ever match exactly, so no two of them are taken for each other.
QString threeLetterWord(int i)
{
    const QChar letters[] = {QChar(u'a' + i / 676), QChar(u'a' + i / 26 % 26), QChar(u'a' + i % 26)};
    return QString(letters, 3);
}

QString threeLetterScript(int count)
{
    QString script;
    for (int i = 0; i < count; ++i)
        script += (i ? QStringLiteral(" ") : QString()) + threeLetterWord(i);
    return script;
}

TEST(ScriptMatcherSimplify, LowerCaseLettersMarksAndNumbersOnly)
{
    const struct {
        const char16_t* word;
        const char16_t* simplified;
    } cases[] = {
        {u"Don't!", u"dont"},
        {u"3.5", u"35"},
        {u"\u2014", u""},                            // an em dash alone
        {u"\U0001F389", u""},                        // an emoji
        {u"Hello,", u"hello"},
        {u"\u00C9T\u00C9", u"\u00E9t\u00E9"},        // ÉTÉ
        {u"Cafe\u0301", u"cafe\u0301"},              // the combining accent is a mark: kept
        {u"\U0001D400bc", u"\U0001D400bc"},          // a mathematical letter (a surrogate pair) stays
        {u"\u00BD", u"\u00BD"},                      // ½ is a number
        {u"\u0416\u0416", u"\u0436\u0436"},          // ЖЖ
        {u"\u2163", u"\u2173"},                      // Ⅳ, a letter number, lower-cased
        {u"a\u00A0b", u"ab"},                        // white space inside is dropped too
        {u"\"quoted\"", u"quoted"},
        {u"\xD800x", u"x"},                          // a lone surrogate is no letter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.word).toStdString());
        EXPECT_EQ(ScriptMatcher::simplify(QString::fromUtf16(c.word)), QString::fromUtf16(c.simplified));
    }
}

TEST(ScriptMatcherTokens, SplitAtUnicodeWhiteSpace)
{
    const struct {
        const char16_t* text;
        std::vector<QString> tokens;
    } cases[] = {
        {u"", {}},
        {u"   \t\n ", {}},
        {u"one", list({u"one"})},
        {u"  One,   TWO\tthree\nfour\r\nfive  ", list({u"one", u"two", u"three", u"four", u"five"})},
        {u"one\u2003two\u00A0three\u3000four\u2028five\u0085six", list({u"one", u"two", u"three", u"four", u"five", u"six"})},
        {u"one \u2014 two \U0001F389 three", list({u"one", u"two", u"three"})},
        {u"don't stop", list({u"dont", u"stop"})},
        {u"a\u200Bb", list({u"ab"})}, // a zero-width space is no white space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(ScriptMatcher::tokens(QString::fromUtf16(c.text)), c.tokens);
    }
}

TEST(ScriptMatcherSame, Table)
{
    const struct {
        const char16_t* a;
        const char16_t* b;
        bool same;
    } cases[] = {
        {u"teleprompter", u"teleprompters", true},
        {u"cat", u"cats", false},        // shorter than 4
        {u"cat", u"cat", true},          // equal short words
        {u"word", u"wordy", true},
        {u"word", u"worlds", false},     // lengths differ by 2
        {u"form", u"from", false},       // edit distance 2
        {u"word", u"ward", true},        // one substitution
        {u"words", u"wods", true},       // one deletion
        {u"ab", u"abc", false},
        {u"", u"", true},
        {u"", u"word", false},
        {u"speaking", u"speaker", false}, // distance 3
        {u"recognise", u"recognize", true},
        // Lengths in graphemes: "cát" with a combining accent is 3 graphemes
        // (4 UTF-16 units), so short; "café" so written is 4.
        {u"ca\u0301t", u"ca\u0301ts", false},
        {u"cafe\u0301", u"cafe\u0301s", true},
        // é is one grapheme: against "cafes" it is a substitution and an
        // insertion (two edits), not one changed unit.
        {u"cafe\u0301", u"cafes", false},
        {u"cafe\u0301", u"caf\u00E9", true},  // composed and decomposed: one substitution
        {u"\U0001D400bcd", u"\U0001D400bce", true},
        {u"\U0001D400bc", u"\U0001D401bc", false}, // 3 graphemes in 6 units: short
    };
    for (const auto& c : cases) {
        const QString a = QString::fromUtf16(c.a), b = QString::fromUtf16(c.b);
        SCOPED_TRACE((a + QStringLiteral(" / ") + b).toStdString());
        EXPECT_EQ(ScriptMatcher::same(a, b), c.same);
        EXPECT_EQ(ScriptMatcher::same(b, a), c.same);
    }
}

TEST(ScriptMatcherInit, WordsAndRanges)
{
    const ScriptMatcher matcher(QStringLiteral("  Hello,  world!\nIt's  \u2014 me \U0001F389 again."));
    EXPECT_EQ(matcher.words, list({u"hello", u"world", u"its", u"me", u"again"}));
    const std::vector<TextRange> ranges{{2, 6}, {10, 6}, {17, 4}, {25, 2}, {31, 6}};
    EXPECT_EQ(matcher.ranges, ranges);
    EXPECT_EQ(matcher.position, -1);
    EXPECT_EQ(matcher.script, QStringLiteral("  Hello,  world!\nIt's  \u2014 me \U0001F389 again."));
}

TEST(ScriptMatcherInit, PunctuationOnlyRunsTakeNoIndexAndNoRange)
{
    const ScriptMatcher matcher(QStringLiteral("one \u2014 two \U0001F389 three ... --"));
    EXPECT_EQ(matcher.words, list({u"one", u"two", u"three"}));
    const std::vector<TextRange> ranges{{0, 3}, {6, 3}, {13, 5}};
    EXPECT_EQ(matcher.ranges, ranges);
}

TEST(ScriptMatcherInit, RangesInUtf16UnitsWithSurrogatesAndMarks)
{
    // 𝐀bc (a surrogate pair and two letters), "café" with a combining accent,
    // then a word after an em space and one after a no-break space.
    const QString script = QString::fromUtf16(u"\U0001D400bc cafe\u0301\u2003na\u00EFve\u00A0end\u3000x");
    const ScriptMatcher matcher(script);
    EXPECT_EQ(matcher.words, list({u"\U0001D400bc", u"cafe\u0301", u"na\u00EFve", u"end", u"x"}));
    const std::vector<TextRange> ranges{{0, 4}, {5, 5}, {11, 5}, {17, 3}, {21, 1}};
    EXPECT_EQ(matcher.ranges, ranges);
    for (std::size_t i = 0; i < matcher.words.size(); ++i)
        EXPECT_EQ(ScriptMatcher::simplify(script.mid(matcher.ranges[i].location, matcher.ranges[i].length)),
                  matcher.words[i]);
}

TEST(ScriptMatcherInit, AHyphenBetweenLettersCutsTheWord)
{
    const struct {
        const char16_t* script;
        std::vector<QString> words;
        std::vector<TextRange> ranges;
    } cases[] = {
        {u"ill-disposed,", list({u"ill", u"disposed"}), {{0, 3}, {4, 9}}},
        {u"mother‐in‑law", list({u"mother", u"in", u"law"}), {{0, 6}, {7, 2}, {10, 3}}},
        {u"café-bar", list({u"café", u"bar"}), {{0, 5}, {6, 3}}},
        // Not between two letters: the word stays whole.
        {u"1-2 covid-19 well- -on a--b", list({u"12", u"covid19", u"well", u"on", u"ab"}),
         {{0, 3}, {4, 8}, {13, 5}, {19, 3}, {23, 4}}},
        {u"x - y", list({u"x", u"y"}), {{0, 1}, {4, 1}}},
    };
    for (const auto& c : cases) {
        const QString script = QString::fromUtf16(c.script);
        SCOPED_TRACE(script.toStdString());
        const ScriptMatcher matcher(script);
        EXPECT_EQ(matcher.words, c.words);
        EXPECT_EQ(matcher.ranges, c.ranges);
        EXPECT_EQ(ScriptMatcher::tokens(script), c.words);
    }
}

TEST(ScriptMatcherInit, EmptyScript)
{
    for (const char16_t* script : {u"", u"   \n\t", u"\u2014 !!! \U0001F389"}) {
        ScriptMatcher matcher{QString::fromUtf16(script)};
        EXPECT_TRUE(matcher.words.empty());
        EXPECT_TRUE(matcher.ranges.empty());
        for (const char* heard : {"", "one two", "a b c d e f", "three four"})
            EXPECT_FALSE(matcher.hear(QString::fromLatin1(heard)));
        EXPECT_EQ(matcher.position, -1);
    }
    ScriptMatcher matcher;
    EXPECT_FALSE(matcher.hear(QStringLiteral("one two")));
}

TEST(ScriptMatcherHear, OneToSix)
{
    ScriptMatcher matcher(QStringLiteral("one two three four five six"));
    EXPECT_TRUE(matcher.hear(QStringLiteral("two three four")));
    EXPECT_EQ(matcher.position, 3);
    // The same words again match at the position and move nothing.
    EXPECT_FALSE(matcher.hear(QStringLiteral("two three four")));
    EXPECT_EQ(matcher.position, 3);
    // The transcription grows.
    EXPECT_TRUE(matcher.hear(QStringLiteral("two three four five")));
    EXPECT_EQ(matcher.position, 4);
    EXPECT_TRUE(matcher.hear(QStringLiteral("two three four five six")));
    EXPECT_EQ(matcher.position, 5);
}

TEST(ScriptMatcherHear, SingleWordIsNotEnough)
{
    for (const char* heard : {"two", "  two  ", "two \u2014", "", "three,"}) {
        ScriptMatcher matcher(QStringLiteral("one two three four five six"));
        EXPECT_FALSE(matcher.hear(QString::fromUtf8(heard))) << heard;
        EXPECT_EQ(matcher.position, -1);
    }
}

TEST(ScriptMatcherHear, OnlyTheLastFourWordsCount)
{
    // With all six heard words the phrase would not fit the four-word script.
    ScriptMatcher matcher(QStringLiteral("c d e f"));
    EXPECT_TRUE(matcher.hear(QStringLiteral("a b c d e f")));
    EXPECT_EQ(matcher.position, 3);

    // Words before the last four do not matter, whatever they are.
    ScriptMatcher other(QStringLiteral("x y a b c d e f"));
    EXPECT_TRUE(other.hear(QStringLiteral("zzz qqq c d e f")));
    EXPECT_EQ(other.position, 7);
}

TEST(ScriptMatcherHear, PhraseQualification)
{
    const QString script = QStringLiteral("alpha bravo charlie delta echo foxtrot golf hotel");
    // Two words: both must match.
    {
        ScriptMatcher matcher(script);
        EXPECT_FALSE(matcher.hear(QStringLiteral("zulu charlie")));
        EXPECT_TRUE(matcher.hear(QStringLiteral("bravo charlie")));
        EXPECT_EQ(matcher.position, 2);
    }
    // Three or four words: one may fail.
    {
        ScriptMatcher matcher(script);
        EXPECT_TRUE(matcher.hear(QStringLiteral("bravo zulu delta")));
        EXPECT_EQ(matcher.position, 3);
        EXPECT_FALSE(matcher.hear(QStringLiteral("zulu yankee foxtrot")));
        EXPECT_TRUE(matcher.hear(QStringLiteral("delta echo zulu golf")));
        EXPECT_EQ(matcher.position, 6);
        EXPECT_FALSE(matcher.hear(QStringLiteral("zulu echo yankee hotel")));
        EXPECT_EQ(matcher.position, 6);
    }
    // Recognition slips in long words are forgiven.
    {
        ScriptMatcher matcher(script);
        EXPECT_TRUE(matcher.hear(QStringLiteral("Charlee Delta, echos")));
        EXPECT_EQ(matcher.position, 4);
    }
    // The last heard word must match.
    {
        ScriptMatcher matcher(script);
        EXPECT_FALSE(matcher.hear(QStringLiteral("charlie delta zulu")));
    }
}

TEST(ScriptMatcherHear, PunctuationAndCaseNeverMatter)
{
    ScriptMatcher matcher(QStringLiteral("Hello, World! How are you?"));
    EXPECT_TRUE(matcher.hear(QStringLiteral("hello world")));
    EXPECT_EQ(matcher.position, 1);
    EXPECT_TRUE(matcher.hear(QStringLiteral("HOW ARE YOU")));
    EXPECT_EQ(matcher.position, 4);
}

TEST(ScriptMatcherHear, HyphenatedWordsAreHeardAsTwo)
{
    ScriptMatcher matcher(QStringLiteral("He was an ill-disposed young man, rather cold\u2010hearted and selfish."));
    ASSERT_TRUE(matcher.hear(QStringLiteral("he was an ill disposed")));
    EXPECT_EQ(matcher.words[std::size_t(matcher.position)], QStringLiteral("disposed"));
    ASSERT_TRUE(matcher.hear(QStringLiteral("man rather cold hearted")));
    EXPECT_EQ(matcher.words[std::size_t(matcher.position)], QStringLiteral("hearted"));
}

TEST(ScriptMatcherHear, MoreMatchingWordsWinThenTheNearer)
{
    // The phrase heard matches two of three words near the start and all
    // three further on: the further one wins.
    ScriptMatcher matcher(QStringLiteral("alpha zulu charlie delta echo bravo zulu charlie"));
    EXPECT_TRUE(matcher.hear(QStringLiteral("bravo zulu charlie")));
    EXPECT_EQ(matcher.position, 7);

    // Equal matches: the one nearer to the expected next word wins.
    ScriptMatcher nearer(QStringLiteral("red blue green pink red blue grey grey grey red blue"));
    nearer.position = 4;
    EXPECT_TRUE(nearer.hear(QStringLiteral("red blue")));
    EXPECT_EQ(nearer.position, 5);
}

TEST(ScriptMatcherHear, EqualTieTakesTheEarlierAndMovesNothing)
{
    // "pear plum" ends at 4 and at 8; position 5 expects 6 next: both are 2 away.
    ScriptMatcher matcher(QStringLiteral("s0 s1 s2 pear plum s5 s6 pear plum s9"));
    matcher.position = 5;
    EXPECT_FALSE(matcher.hear(QStringLiteral("pear plum")));
    EXPECT_EQ(matcher.position, 5);
    // One nearer behind than ahead: the one behind wins, nothing moves.
    ScriptMatcher behind(QStringLiteral("s0 s1 s2 s3 pear plum s6 s7 s8 pear plum"));
    behind.position = 5;
    EXPECT_FALSE(behind.hear(QStringLiteral("pear plum")));
    EXPECT_EQ(behind.position, 5);
    // One nearer ahead than behind: it is taken.
    ScriptMatcher ahead(QStringLiteral("s0 s1 s2 pear plum s5 s6 pear plum s9"));
    ahead.position = 6;
    EXPECT_TRUE(ahead.hear(QStringLiteral("pear plum")));
    EXPECT_EQ(ahead.position, 8);
}

TEST(ScriptMatcherHear, WindowLimits)
{
    const QString script = threeLetterScript(300);
    const auto phraseEndingAt = [](int i) { return threeLetterWord(i - 1) + u' ' + threeLetterWord(i); };
    {
        ScriptMatcher matcher(script);
        matcher.position = 100;
        EXPECT_FALSE(matcher.hear(phraseEndingAt(161)));
        EXPECT_FALSE(matcher.hear(phraseEndingAt(200)));
        EXPECT_EQ(matcher.position, 100);
        EXPECT_FALSE(matcher.hear(phraseEndingAt(98))); // inside the window, behind
        EXPECT_FALSE(matcher.hear(phraseEndingAt(100)));
        EXPECT_EQ(matcher.position, 100);
        EXPECT_TRUE(matcher.hear(phraseEndingAt(160))); // the window's far end
        EXPECT_EQ(matcher.position, 160);
    }
    {
        // 97 is outside the window (two words back at most).
        ScriptMatcher matcher(script);
        matcher.position = 100;
        EXPECT_FALSE(matcher.hear(phraseEndingAt(97)));
        EXPECT_EQ(matcher.position, 100);
    }
    {
        // From the start the window reaches word 59.
        ScriptMatcher matcher(script);
        EXPECT_FALSE(matcher.hear(phraseEndingAt(60)));
        EXPECT_TRUE(matcher.hear(phraseEndingAt(59)));
        EXPECT_EQ(matcher.position, 59);
    }
    {
        // Near the script's end the window stops at the last word.
        ScriptMatcher matcher(script);
        matcher.position = 290;
        EXPECT_TRUE(matcher.hear(phraseEndingAt(299)));
        EXPECT_EQ(matcher.position, 299);
        EXPECT_FALSE(matcher.hear(phraseEndingAt(299)));
    }
}

TEST(ScriptMatcherHear, WordsSetFromOutside)
{
    ScriptMatcher matcher;
    matcher.words = list({u"alpha", u"bravo", u"charlie"});
    matcher.ranges = {{0, 5}, {6, 5}, {12, 7}};
    EXPECT_TRUE(matcher.hear(QStringLiteral("alpha bravos")));
    EXPECT_EQ(matcher.position, 1);
}

} // namespace
} // namespace quorbel
