// The sensitive-text matcher on hand-made lines: what it finds, what it
// leaves alone, how it names and places each item.

#include "media/sensitive_matcher.h"
#include "scan_fixtures.h"

#include <gtest/gtest.h>

using namespace quorbel;
using namespace quorbel::test;

namespace {

const std::vector<SensitiveKind> kAll {SensitiveKind::email, SensitiveKind::phone, SensitiveKind::card,
                                       SensitiveKind::key};

std::vector<SensitiveMatcher::Hit> find(const std::string& text, const std::vector<std::string>& phrases = {},
                                        const std::vector<SensitiveKind>& kinds = kAll)
{
    return SensitiveMatcher::hits(evenLine(text), kinds, phrases);
}

const char* const kBullets3 = "\u2022\u2022\u2022";

} // namespace

TEST(SensitiveMatcher, FindsOnePlantedItemOfEveryKindAndKeyFormat)
{
    struct Case {
        std::string text;
        SensitiveKind kind;
        std::string item; // the normalised text expected
    };
    const std::vector<Case> cases {
        {"write to Jane.Doe@Example.com today", SensitiveKind::email, "jane.doe@example.com"},
        {"call +1 (555) 123-4567 soon", SensitiveKind::phone, "+1(555)123-4567"},
        {"card 4111 1111 1111 1111 exp", SensitiveKind::card, "4111111111111111"},
        {"STRIPE=sk_live_4eC39HqLyjWDarjtT1zdp7dc", SensitiveKind::key, "sk_live_4ec39hqlyjwdarjtt1zdp7dc"},
        // Underscores of small type read as spaces.
        {"STRIPE=sk live 4eC39HqLyjWDarjtT1zdp7dc", SensitiveKind::key, "sklive4ec39hqlyjwdarjtt1zdp7dc"},
        {"STRIPE=sk_live_ 4eC39HqLyjWDarjtT1zdp7dc", SensitiveKind::key, "sk_live_4ec39hqlyjwdarjtt1zdp7dc"},
        {"token ghp 16C7e42F292c6912E7710c838347Ae178B4a", SensitiveKind::key, "ghp16c7e42f292c6912e7710c838347ae178b4a"},
        {"key sk-proj-Ab3dEf6hIj9kLm2nOp5q", SensitiveKind::key, "sk-proj-ab3def6hij9klm2nop5q"},
        {"token ghp_16C7e42F292c6912E7710c838347Ae178B4a", SensitiveKind::key,
         "ghp_16c7e42f292c6912e7710c838347ae178b4a"},
        {"github_pat_11ABCDEFG0123456789_abcdef", SensitiveKind::key, "github_pat_11abcdefg0123456789_abcdef"},
        {"aws AKIAIOSFODNN7EXAMPLE here", SensitiveKind::key, "akiaiosfodnn7example"},
        {"slack xoxb-2345678901-abcdefGHIJ", SensitiveKind::key, "xoxb-2345678901-abcdefghij"},
        {"maps AIzaSyA1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q", SensitiveKind::key,
         "aizasya1b2c3d4e5f6g7h8i9j0k1l2m3n4o5p6q"},
        {"Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N", SensitiveKind::key,
         "eyjhbgcioijiuzi1nij9.eyjzdwiioiixmjm0nty3odkwin0.dozjgnryp4j3jvmnhl0w5n"},
        {"SUPABASE sb_secret_N7UND0UgjKTVK-Uodkm0Hg", SensitiveKind::key, "sb_secret_n7und0ugjktvk-uodkm0hg"},
        {"glpat_xYz12AbC34dEf56GhI78 ok", SensitiveKind::key, "glpat_xyz12abc34def56ghi78"},
        {"-----BEGIN OPENSSH PRIVATE KEY-----", SensitiveKind::key, "-----beginopensshprivatekey-----"},
        {"secret Zq8Xw2Lp9Rt4Vb7Nm3Kj6Hg5", SensitiveKind::key, "zq8xw2lp9rt4vb7nm3kj6hg5"},
        {"meet Project Falcon soon", SensitiveKind::phrase, "projectfalcon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto found = find(c.text, {"project falcon"});
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].kind, c.kind);
        EXPECT_EQ(found[0].text, c.item);
    }
}

TEST(SensitiveMatcher, LeavesHashesDatesVersionsIdentifiersAndPathsAlone)
{
    for (const std::string text : {
             "commit 3f786850e387550fdab836ed7e6dc881de23001b",
             "released 2024-01-15 and 15.01.2024",
             "version 4.6.0 build 1.2.3",
             "id f47ac10b-58cc-4372-a567-0e02b2c3d479",
             "/home/someone/projects/quorbel/src/media",
             "4111 1111 1111 1112",
             "plain words only here",
         }) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(find(text).empty());
    }
}

TEST(SensitiveMatcher, EdgeCasesOfTheKinds)
{
    // Luhn decides between a card and nothing; a card is then no phone.
    auto card = find("4111 1111 1111 1111");
    ASSERT_EQ(card.size(), 1u);
    EXPECT_EQ(card[0].kind, SensitiveKind::card);
    EXPECT_EQ(card[0].label, "\u2022\u2022\u2022\u2022 1111");
    EXPECT_TRUE(find("4111 1111 1111 1112").empty());

    auto phone = find("+1 (555) 123-4567");
    ASSERT_EQ(phone.size(), 1u);
    EXPECT_EQ(phone[0].label, std::string(kBullets3) + " 67");
    EXPECT_TRUE(find("2024-01-15").empty());

    // An address with a space on each side of its at sign is one item.
    auto spaced = find("Mail: Jane.Doe @ Example.com");
    ASSERT_EQ(spaced.size(), 1u);
    EXPECT_EQ(spaced[0].text, "jane.doe@example.com");
    EXPECT_EQ(spaced[0].label, std::string("J") + kBullets3 + "@Example.com");
    EXPECT_TRUE(find("jane@example .com").empty());
    // The recogniser's space after the last dot, before a domain ending in
    // small letters; a sentence going on after an address is not one.
    for (const auto& [text, item] : std::vector<std::pair<std::string, std::string>> {
             {"Email: jane.doe@example. com", "jane.doe@example.com"},
             {"cc: ops_team@acme. io", "ops_team@acme.io"},
             {"write to bob@example.com. Then wait", "bob@example.com"},
         }) {
        const auto found = find(text);
        ASSERT_EQ(found.size(), 1u) << text;
        EXPECT_EQ(found[0].text, item) << text;
    }
    EXPECT_TRUE(find("write to bob@example. Then wait").empty());

    // Randomness of long tokens.
    EXPECT_FALSE(SensitiveMatcher::looksRandom("3f786850e387550fdab836ed7e6dc881de23001b"));
    EXPECT_TRUE(SensitiveMatcher::looksRandom("Zq8Xw2Lp9Rt4Vb7Nm3Kj6Hg5"));
    EXPECT_FALSE(SensitiveMatcher::looksRandom("ab/Zq8Xw2Lp9Rt4Vb7Nm3Kj6/Hg5"));
    EXPECT_FALSE(SensitiveMatcher::looksRandom("/Zq8Xw2Lp9Rt4Vb7Nm3Kj6Hg5"));
    EXPECT_FALSE(SensitiveMatcher::looksRandom("abcdefghijklmnopqrstuvwx"));

    // A key format is not asked for randomness; its label is 4 characters and 6 bullets.
    auto key = find("AKIAAAAAAAAAAAAAAAAA");
    ASSERT_EQ(key.size(), 1u);
    EXPECT_EQ(key[0].label, "AKIA\u2022\u2022\u2022\u2022\u2022\u2022");

    // Kinds switched off are not looked for; phrases always are.
    EXPECT_TRUE(find("Jane.Doe@example.com", {}, {SensitiveKind::phone}).empty());
    EXPECT_EQ(find("hello Falcon", {"falcon"}, {}).size(), 1u);
}

TEST(SensitiveMatcher, PhrasesIgnoreCaseAndDiacriticsAndMapBackOntoTheLine)
{
    // "Müller" is written with a combining diaeresis once and precomposed once.
    const std::string text = "Herr MU\u0308LLER und Frau M\u00fcller";
    const auto found = find(text, {"  muller\t", "x"});
    ASSERT_EQ(found.size(), 2u);
    for (const auto& h : found) {
        EXPECT_EQ(h.kind, SensitiveKind::phrase);
        EXPECT_EQ(h.text, "muller");
    }
    EXPECT_EQ(found[0].label, "MU\u0308LLER");
    EXPECT_EQ(found[1].label, "M\u00fcller");
    // The first occurrence is characters 5 to 11 of 27 (the combining mark
    // belongs to its U).
    EXPECT_NEAR(found[0].rect.x, 0.1 + 0.5 * 5 / 27, 1e-6);
    EXPECT_NEAR(found[0].rect.w, 0.5 * 6 / 27, 1e-6);
    EXPECT_TRUE(find("a b c", {"b"}).empty()); // one character never matches
}

TEST(SensitiveMatcher, BoxOfARange)
{
    // A hit over the last 5 characters of a 10-character word at 0.2 … 0.4.
    TextScan::Line line {"abcdefghij", {0.2f, 0.5f, 0.2f, 0.04f}, {0.2f, 0.4f}};
    auto r = SensitiveMatcher::box(5, 5, line);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->x, 0.3, 1e-6);
    EXPECT_NEAR(r->maxX(), 0.4, 1e-6);
    EXPECT_NEAR(r->y, 0.5, 1e-6);
    EXPECT_NEAR(r->h, 0.04, 1e-6);

    // Word boxes that do not fit the words: the whole line.
    TextScan::Line misfit {"two words", {0.1f, 0.2f, 0.3f, 0.05f}, {0.1f, 0.2f}};
    auto whole = SensitiveMatcher::box(4, 5, misfit);
    ASSERT_TRUE(whole);
    EXPECT_NEAR(whole->w, 0.3, 1e-6);
    ASSERT_EQ(SensitiveMatcher::hits(misfit, {}, {"words"}).size(), 1u);
    EXPECT_NEAR(SensitiveMatcher::hits(misfit, {}, {"words"})[0].rect.x, 0.1, 1e-6);

    // A range splitting a surrogate pair is no character range: the whole line.
    TextScan::Line emoji = evenLine("key \U0001F511 here");
    auto split = SensitiveMatcher::box(5, 1, emoji);
    ASSERT_TRUE(split);
    EXPECT_NEAR(split->w, 0.5, 1e-6);

    // No box: no hits at all.
    TextScan::Line boxless {"jane@example.com", {0.1f, 0.2f}, {}};
    EXPECT_TRUE(SensitiveMatcher::hits(boxless, kAll, {}).empty());
    // A range over white space only touches no word.
    EXPECT_FALSE(SensitiveMatcher::box(3, 2, evenLine("ab    cd")));
}

TEST(SensitiveMatcher, WordRangesSkipRepeatedWhiteSpace)
{
    const auto words = TextScanner::wordRanges("  two \t  words\n ");
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], (TextScanner::WordRange {2, 5}));
    EXPECT_EQ(words[1], (TextScanner::WordRange {9, 14}));
    EXPECT_TRUE(TextScanner::wordRanges(" \n\t ").empty());
    EXPECT_EQ(evenLine("  two \t  words  ").w.size(), 4u);
}

TEST(SensitiveMatcher, NormaliseMaskAndLuhn)
{
    EXPECT_EQ(SensitiveMatcher::normalize("Jäne Doe @ Example.COM"), "janedoe@example.com");
    EXPECT_EQ(SensitiveMatcher::mask("  jane@example.com\t", SensitiveKind::email),
              std::string("j") + kBullets3 + "@example.com");
    EXPECT_EQ(SensitiveMatcher::mask("@example.com", SensitiveKind::email), kBullets3);
    EXPECT_EQ(SensitiveMatcher::mask("12", SensitiveKind::card), "\u2022\u2022\u2022\u2022 12");
    EXPECT_EQ(SensitiveMatcher::mask(" Project X ", SensitiveKind::phrase), "Project X");
    EXPECT_TRUE(SensitiveMatcher::luhn("79927398713"));
    EXPECT_FALSE(SensitiveMatcher::luhn("79927398710"));
    EXPECT_FALSE(SensitiveMatcher::luhn("7992739871a"));
}
