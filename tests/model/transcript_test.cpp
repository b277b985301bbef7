#include "model/quorbel_error.h"
#include "model/transcript.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quorbel;

TEST(Transcript, WritesKeysInOrderAndReadsBack)
{
    const Transcript t{{{1, "Hello,", 0.25, 0.5}, {-7, "wörld ⌘", 0.5, 1.125}, {9223372036854775807, "", 2, 2}}};
    const std::string text = encode(t);
    EXPECT_EQ(text, R"({"words":[{"id":1,"text":"Hello,","start":0.25,"end":0.5},)"
                    R"({"id":-7,"text":"wörld ⌘","start":0.5,"end":1.125},)"
                    R"({"id":9223372036854775807,"text":"","start":2.0,"end":2.0}]})");
    EXPECT_EQ(decodeTranscript(text), t);
}

TEST(Transcript, EmptyWordsIsATranscriptMissingWordsIsNot)
{
    const auto empty = decodeTranscript(R"({"words":[]})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->words.empty());
    EXPECT_FALSE(decodeTranscript("{}"));
}

TEST(Transcript, AnyFaultFailsTheWholeFile)
{
    const std::string good = R"({"id":1,"text":"a","start":0,"end":1})";
    // Each case replaces the second word of an otherwise good file.
    for (const char* second : {
             R"({"id":3.5,"text":"a","start":0,"end":1})",
             R"({"id":3,"start":0,"end":1})",
             R"({"id":3,"text":null,"start":0,"end":1})",
             R"({"id":"3","text":"a","start":0,"end":1})",
             R"({"id":3,"text":"a","start":"0","end":1})",
             R"({"id":3,"text":"a","start":0})",
             R"({"id":9223372036854775808,"text":"a","start":0,"end":1})",
             R"([3,"a",0,1])",
         }) {
        SCOPED_TRACE(second);
        EXPECT_FALSE(decodeTranscript(R"({"words":[)" + good + "," + second + "]}"));
    }
    for (const char* whole : {R"({"words":null})", R"({"words":{}})", "[]", "not json"}) {
        SCOPED_TRACE(whole);
        EXPECT_FALSE(decodeTranscript(whole));
    }
    // A whole-number id written with a fraction part and unknown keys are fine.
    EXPECT_EQ(decodeTranscript(R"({"lang":"en","words":[{"id":4.0,"text":"a","start":0,"end":1,"conf":0.9}]})"),
              (Transcript{{{4, "a", 0, 1}}}));
}

TEST(Transcript, Fillers)
{
    EXPECT_EQ(TranscriptWord::fillers().size(), 11u);
    struct Case {
        const char* text;
        bool filler;
    };
    for (const Case& c : std::vector<Case>{
             {"um", true}, {"Um,", true}, {"  UHH... ", true}, {"\"Hmm?\"", true}, {"¿mhm!", true},
             {"«erm»", true}, {"mm\u3002", true}, {"Ah\u00a0", true},
             {"umbrella", false}, {"uh-huh", false}, {"u m", false}, {"", false}, {",,,", false}, {"hm", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ((TranscriptWord{0, c.text, 0, 0}.isFiller()), c.filler);
    }
}

TEST(Transcript, HashAgreesWithEquality)
{
    const std::hash<TranscriptWord> h;
    const TranscriptWord a{3, "so", 0.0, 1.5};
    const TranscriptWord negativeZero{3, "so", -0.0, 1.5};
    ASSERT_EQ(a, negativeZero);
    EXPECT_EQ(h(a), h(negativeZero));
    // Each field takes part in the hash.
    for (const TranscriptWord& other : {TranscriptWord{4, "so", 0, 1.5}, TranscriptWord{3, "So", 0, 1.5},
                                        TranscriptWord{3, "so", 0.5, 1.5}, TranscriptWord{3, "so", 0, 1.25}})
        EXPECT_NE(h(a), h(other));
}

TEST(Transcript, NonFiniteTimeWritesNoFile)
{
    test::TempHome home;
    const Transcript good{{{1, "a", 0, 1}}};
    good.write(home.home());
    const Transcript bad{{{1, "a", 0, std::numeric_limits<double>::infinity()}}};
    EXPECT_THROW(bad.write(home.home()), QuorbelError);
    EXPECT_EQ(Transcript::read(home.home()), good);
}

TEST(Transcript, TextThatIsNotUtf8StillSaves)
{
    const Transcript t{{{1, "caf\xe9", 0, 1}}};
    const auto back = decodeTranscript(encode(t));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->words[0].text, "caf\uFFFD");
}
