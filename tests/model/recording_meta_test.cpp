#include "model/quorbel_error.h"
#include "model/recording_meta.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace quorbel;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const std::string golden =
    R"({"created":790000000.125,"captureOffset":0.0375,)"
    R"("clicks":[{"t":1.5,"x":0.25,"y":0.75},{"t":3.25,"x":-0.125,"y":1.0625}],)"
    R"("cursor":[{"t":0.0,"x":0.5,"y":0.5},{"t":0.016666666666666666,"x":0.5001,"y":0.4999},{"t":0.03333333333333333,"x":1.2,"y":-0.1}],)"
    R"("cursorHidden":true,)"
    R"("keys":[{"t":2.5,"label":"⌘⇧K"},{"t":4.0,"label":"⌃⌥Space"}],)"
    R"("typing":[5.1,5.25,5.4])"
    "}";

} // namespace

TEST(RecordingMeta, GoldenFileDecodesAndReEncodesByteForByte)
{
    const auto m = decodeRecordingMeta(golden);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->created, 790000000.125);
    EXPECT_EQ(m->captureOffset, 0.0375);
    EXPECT_EQ(m->clicks, (std::vector<ClickEvent>{{1.5, 0.25, 0.75}, {3.25, -0.125, 1.0625}}));
    ASSERT_EQ(m->cursor.size(), 3u);
    EXPECT_EQ(m->cursor[2], (CursorSample{0.03333333333333333, 1.2, -0.1}));
    EXPECT_TRUE(m->cursorHidden);
    EXPECT_EQ(m->keys, (std::vector<KeyPress>{{2.5, "⌘⇧K"}, {4.0, "⌃⌥Space"}}));
    EXPECT_EQ(m->typing, (std::vector<double>{5.1, 5.25, 5.4}));
    EXPECT_EQ(encode(*m), golden);
}

TEST(RecordingMeta, EmptyObjectGivesDefaultsDatedAtDecoding)
{
    const Date before = dateNow();
    const auto m = decodeRecordingMeta("{}");
    const Date after = dateNow();
    ASSERT_TRUE(m);
    EXPECT_GE(m->created, before);
    EXPECT_LE(m->created, after);
    RecordingMeta expected;
    expected.created = m->created;
    EXPECT_EQ(*m, expected);
    EXPECT_FALSE(m->cursorHidden);
    EXPECT_EQ(m->captureOffset, 0);
}

// Each damaged key falls back alone; the rest of the record reads normally.
TEST(RecordingMeta, DamagedKeysFallBackOneByOne)
{
    struct Case {
        const char* name;
        std::string replace; // key, value
        std::string with;
        std::function<void(RecordingMeta&)> expect; // applied to the golden record
    };
    const RecordingMeta base = *decodeRecordingMeta(golden);
    const std::vector<Case> cases = {
        {"captureOffset string", R"("captureOffset":0.0375)", R"("captureOffset":"0.0375")", [](RecordingMeta& m) { m.captureOffset = 0; }},
        {"cursor element lacks x", R"({"t":0.0,"x":0.5,"y":0.5})", R"({"t":0.0,"y":0.5})", [](RecordingMeta& m) { m.cursor.clear(); }},
        {"cursorHidden null", R"("cursorHidden":true)", R"("cursorHidden":null)", [](RecordingMeta& m) { m.cursorHidden = false; }},
        {"cursorHidden as 1", R"("cursorHidden":true)", R"("cursorHidden":1)", [](RecordingMeta& m) { m.cursorHidden = false; }},
        {"key label a number", R"("label":"⌘⇧K")", R"("label":7)", [](RecordingMeta& m) { m.keys.clear(); }},
        {"click y null", R"("t":1.5,"x":0.25,"y":0.75)", R"("t":1.5,"x":0.25,"y":null)", [](RecordingMeta& m) { m.clicks.clear(); }},
        {"typing holds a string", R"([5.1,5.25,5.4])", R"([5.1,"5.25",5.4])", [](RecordingMeta& m) { m.typing.clear(); }},
        {"clicks an object", R"("clicks":[{"t":1.5,"x":0.25,"y":0.75},{"t":3.25,"x":-0.125,"y":1.0625}])", R"("clicks":{})",
         [](RecordingMeta& m) { m.clicks.clear(); }},
        {"unknown key and integer numbers", R"("captureOffset":0.0375)", R"("extra":[1,{}],"captureOffset":2)",
         [](RecordingMeta& m) { m.captureOffset = 2; }},
        {"element with an extra key", R"({"t":2.5,"label":"⌘⇧K"})", R"({"t":2.5,"label":"⌘⇧K","repeat":true})", [](RecordingMeta&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = golden;
        const auto at = text.find(c.replace);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.replace.size(), c.with);
        const auto m = decodeRecordingMeta(text);
        ASSERT_TRUE(m);
        RecordingMeta expected = base;
        c.expect(expected);
        EXPECT_EQ(*m, expected);
    }
}

TEST(RecordingMeta, CreatedThatIsNotANumberIsDatedNow)
{
    const Date before = dateNow();
    const auto m = decodeRecordingMeta(R"({"created":"yesterday","cursorHidden":true})");
    ASSERT_TRUE(m);
    EXPECT_GE(m->created, before);
    EXPECT_TRUE(m->cursorHidden);
}

TEST(RecordingMeta, OnlyAJsonObjectDecodes)
{
    for (const char* text : {"[]", "", "null", "42", "\"meta\"", "{\"created\":1", "{} trailing", "{\"created\":1e999}"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(decodeRecordingMeta(text));
    }
}

TEST(RecordingMeta, RoundTripKeepsEveryValue)
{
    RecordingMeta m;
    m.created = 1.0 / 3.0 + 789123456.0;
    m.captureOffset = -0.123456789012345;
    m.cursor = {{0.1, 0.2, 0.3}, {1e-9, -4.5, 5e300}};
    m.clicks = {{7, 8, 9}};
    m.keys = {{0.5, ""}, {0.75, "⌘\"\\\n"}};
    m.typing = {0.0, 1e-300};
    m.cursorHidden = true;
    const auto back = decodeRecordingMeta(encode(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, m);
}

TEST(RecordingMeta, EmptyRecordWritesAllSevenKeysInOrder)
{
    RecordingMeta m;
    m.created = 10.5;
    EXPECT_EQ(encode(m), R"({"created":10.5,"captureOffset":0.0,"clicks":[],"cursor":[],"cursorHidden":false,"keys":[],"typing":[]})");
}

TEST(RecordingMeta, NonFiniteSamplesAreLeftOutOnWriting)
{
    RecordingMeta m;
    m.created = 1;
    m.cursor = {{0, 0.5, 0.5}, {kNaN, 0.5, 0.5}, {1, kInf, 0}, {2, 0.25, -kInf}, {3, 0.75, 0.75}};
    m.clicks = {{kNaN, 0, 0}, {1, 1, 1}};
    m.keys = {{kInf, "⌘C"}, {2, "⌘V"}};
    m.typing = {1, kNaN, 2, -kInf};
    EXPECT_EQ(encode(m), R"({"created":1.0,"captureOffset":0.0,"clicks":[{"t":1.0,"x":1.0,"y":1.0}],)"
                         R"("cursor":[{"t":0.0,"x":0.5,"y":0.5},{"t":3.0,"x":0.75,"y":0.75}],"cursorHidden":false,)"
                         R"("keys":[{"t":2.0,"label":"⌘V"}],"typing":[1.0,2.0]})");
}

TEST(RecordingMeta, NonFiniteDateOrOffsetWritesNoFile)
{
    test::TempHome home;
    const auto folder = home.home();
    RecordingMeta good;
    good.created = 5;
    good.write(folder);
    const auto before = readFile(folder / "meta.json");
    ASSERT_TRUE(before);
    for (auto spoil : std::vector<std::function<void(RecordingMeta&)>>{
             [](RecordingMeta& m) { m.created = kNaN; }, [](RecordingMeta& m) { m.captureOffset = kInf; }}) {
        RecordingMeta bad = good;
        spoil(bad);
        EXPECT_THROW(bad.write(folder), QuorbelError);
        EXPECT_EQ(readFile(folder / "meta.json"), before);
    }
}

TEST(RecordingMeta, WriteAndReadThroughTheFolder)
{
    test::TempHome home;
    EXPECT_FALSE(RecordingMeta::read(home.home()));
    RecordingMeta m;
    m.cursor = {{0.5, 0.1, 0.9}};
    m.write(home.home());
    EXPECT_EQ(RecordingMeta::read(home.home()), m);
    EXPECT_THROW(m.write(home.home() / "missing-folder"), QuorbelError);
}

// The text reader works from parser events and the document reader from a parsed
// document; both must read every text alike.
TEST(RecordingMeta, TextAndDocumentReadersAgree)
{
    const std::vector<std::string> texts = {
        golden,
        R"({"cursor":[{"t":1,"x":2,"y":3}],"cursor":[{"t":1,"x":2}]})",
        R"({"cursor":[{"t":1,"x":2}],"cursor":[{"t":4,"x":5,"y":6}]})",
        R"({"cursorHidden":true,"cursorHidden":null,"captureOffset":1,"captureOffset":{"a":[1,2]}})",
        R"({"clicks":[{"t":1,"x":2,"y":3,"t":"late"}],"keys":[{"label":"a","t":{"n":[1]}}]})",
        R"({"clicks":[{"t":"early","t":1,"x":2,"y":3}],"keys":[{"label":null,"t":1}]})",
        R"({"typing":[1,2,[3]],"cursor":[[1,2,3]],"keys":[{"t":1,"label":"⌘A","extra":{"t":9,"label":5}}]})",
        R"({"typing":[1,-2,18446744073709551615,-9223372036854775808],"created":12,"clicks":[{"t":1,"x":2,"y":3},null]})",
        R"({"other":{"cursor":[{"t":1}],"created":"x"},"list":[{"t":1,"x":2,"y":3}],"cursor":{"t":1,"x":2,"y":3}})",
        R"({"typing":[{"t":1}],"keys":[[]],"clicks":[true],"created":true,"cursorHidden":"true"})",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const auto fromText = decodeRecordingMeta(text);
        const auto fromDocument = decodeRecordingMetaJson(Json::parse(text));
        ASSERT_TRUE(fromText);
        ASSERT_TRUE(fromDocument);
        RecordingMeta a = *fromText, b = *fromDocument;
        // An unusable "created" is dated at each decoding; the moments differ.
        if (std::fabs(a.created - b.created) < 5 && a.created > 7e8)
            a.created = b.created;
        EXPECT_EQ(a, b);
    }
}

TEST(RecordingMeta, TextWriterMatchesTheDocument)
{
    RecordingMeta m = *decodeRecordingMeta(golden);
    m.keys.push_back({1e-7, "\"quoted\"\t\u0001"});
    m.cursor.push_back({1e21, -0.0, 123456789012345678.0});
    m.cursor.push_back({kNaN, 0, 0});
    m.typing.push_back(-1e-300);
    EXPECT_EQ(encode(m), json::dump(encodeJson(m)));
}

TEST(RecordingMeta, LabelThatIsNotUtf8StillSaves)
{
    RecordingMeta m;
    m.keys = {{1, "\xff\xfe⌘K"}};
    const auto back = decodeRecordingMeta(encode(m));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->keys.size(), 1u);
    EXPECT_EQ(back->keys[0].label, "\uFFFD\uFFFD⌘K");
    EXPECT_EQ(encode(m), json::dump(encodeJson(m)));
}
