// Selection of a check from the command line and the environment, the
// parsing of its value, and the harness's number and text formatting.
#include "selfcheck/bench.h"
#include "selfcheck/bench_exports.h"
#include "selfcheck/bench_output.h"
#include "selfcheck/frame_timing.h"
#include "selfcheck/render_bench.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <map>

namespace quorbel::Bench {
namespace {

struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    std::optional<Check> expected;
};

Environment from(const std::map<std::string, std::string>& values)
{
    return [values](const std::string& name) -> std::optional<std::string> {
        const auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    };
}

TEST(BenchSelection, FollowsTheTableOrder)
{
    const std::vector<Case> cases = {
        {"nothing asked", {"quorbel"}, {}, std::nullopt},
        {"key test only with 1", {"quorbel"}, {{"QUORBEL_KEYTEST", "1"}}, Check::keyTest},
        {"key test empty is ignored", {"quorbel"}, {{"QUORBEL_KEYTEST", ""}}, std::nullopt},
        {"key test other value falls through", {"quorbel"}, {{"QUORBEL_KEYTEST", "true"}, {"QUORBEL_ZOOMCHECK", "x"}},
         Check::zoomCheck},
        {"empty variable still selects", {"quorbel"}, {{"QUORBEL_AUDIOCHECK", ""}}, Check::audioCheck},
        {"earlier row wins", {"quorbel"}, {{"QUORBEL_ZOOMCHECK", "a"}, {"QUORBEL_SPOTCHECK", "b"}}, Check::spotCheck},
        {"last row variable", {"quorbel"}, {{"QUORBEL_TRANSCRIBE", "f.wav"}}, Check::transcribe},
        {"camtest beats everything", {"quorbel", "--bench", "b", "--camtest", "c"}, {{"QUORBEL_SPOTCHECK", "x"}},
         Check::camTest},
        {"camtest last is ignored", {"quorbel", "--camtest"}, {{"QUORBEL_DENOISE", "a:b"}}, Check::denoise},
        {"bench last is ignored", {"quorbel", "--bench"}, {}, std::nullopt},
        {"variable beats bench", {"quorbel", "--bench", "b"}, {{"QUORBEL_PROXYCHECK", "t"}}, Check::proxyCheck},
        {"bench", {"quorbel", "--bench", "b"}, {}, Check::bench},
        {"flags match whole arguments only", {"quorbel", "--bench=b", "--BENCH", "x"}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto request = select(c.arguments, from(c.environment));
        ASSERT_EQ(request.has_value(), c.expected.has_value()) << c.what;
        if (request) {
            EXPECT_EQ(request->check, *c.expected) << c.what;
        }
    }
}

TEST(BenchSelection, FlagTakesTheNextArgumentWhateverItIs)
{
    const auto request = select({"quorbel", "--bench", "--export"}, from({}));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->take.filename(), "--export");
    EXPECT_TRUE(request->take.is_absolute());
}

TEST(BenchSelection, ParsesEachRowsValue)
{
    auto parsed = [](const char* variable, const std::string& value) {
        auto request = select({"quorbel"}, from({{variable, value}}));
        EXPECT_TRUE(request) << variable;
        return request.value_or(Request {});
    };

    auto shape = parsed("QUORBEL_SHAPECHECK", "/t:/o:abc");
    EXPECT_FALSE(shape.usage);
    EXPECT_EQ(shape.take, "/t");
    EXPECT_EQ(shape.output, "/o");
    EXPECT_TRUE(shape.createOutput);
    EXPECT_EQ(shape.numbers, std::vector<double>({5}));
    EXPECT_EQ(parsed("QUORBEL_SHAPECHECK", "/t:/o:2.5").numbers, std::vector<double>({2.5}));

    EXPECT_EQ(parsed("QUORBEL_VERTICALCLIP", "/t:/o:letters:").numbers, std::vector<double>({0, 10}));
    EXPECT_EQ(parsed("QUORBEL_VERTICALCLIP", "/t:/o:1.5:3").numbers, std::vector<double>({1.5, 3}));
    EXPECT_EQ(parsed("QUORBEL_QUALITYCHECK", "/t:/o:x").numbers, std::vector<double>({20, 0}));
    EXPECT_EQ(parsed("QUORBEL_QUALITYCHECK", "/t:/o:7:2.25").numbers, std::vector<double>({7, 2.25}));
    // Non-finite and empty number parts take the default; nothing non-finite
    // ever reaches a body.
    EXPECT_EQ(parsed("QUORBEL_QUALITYCHECK", "/t:/o:nan:inf").numbers, std::vector<double>({20, 0}));
    EXPECT_EQ(parsed("QUORBEL_QUALITYCHECK", "/t:/o:1e999: 3").numbers, std::vector<double>({20, 0}));

    auto privacy = parsed("QUORBEL_PRIVACYCHECK", "/t:/o:,a b,,c ,:ignored");
    EXPECT_EQ(privacy.phrases, std::vector<std::string>({"a b", "c "}));
    EXPECT_TRUE(parsed("QUORBEL_PRIVACYCHECK", "/t:/o").phrases.empty());

    auto music = parsed("QUORBEL_MUSICCHECK", "/t:/m.mp3:/out.m4a");
    EXPECT_EQ(music.file, "/m.mp3");
    EXPECT_EQ(music.output, "/out.m4a");
    EXPECT_FALSE(music.createOutput);

    // Values that are not split keep their colons.
    EXPECT_EQ(parsed("QUORBEL_ZOOMCHECK", "/a:b").take, "/a:b");
    EXPECT_EQ(parsed("QUORBEL_SPOTCHECK", "/a:b").take, "/a");
}

TEST(BenchSelection, TooFewPartsGiveAUsageLine)
{
    const std::vector<std::pair<const char*, const char*>> shortValues = {
        {"QUORBEL_DENOISE", "/in.m4a"},          {"QUORBEL_LAYOUTCHECK", "/t"},
        {"QUORBEL_SHAPECHECK", "/t:/o"},         {"QUORBEL_VERTICALCHECK", ""},
        {"QUORBEL_VERTICALCLIP", "/t:/o:1"},     {"QUORBEL_FACECHECK", "/t"},
        {"QUORBEL_PRIVACYCHECK", "/t"},          {"QUORBEL_QUALITYCHECK", "/t:/o"},
        {"QUORBEL_MUSICCHECK", "/t:/m.mp3"},     {"QUORBEL_REELCHECK", "/t"},
    };
    for (const auto& [variable, value] : shortValues) {
        const auto request = select({"quorbel"}, from({{variable, value}}));
        ASSERT_TRUE(request) << variable;
        ASSERT_TRUE(request->usage) << variable;
        EXPECT_NE(request->usage->find(variable), std::string::npos) << *request->usage;
    }
}

TEST(BenchNumbers, WholeTextOrNothing)
{
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"5", 5.0}, {"-2.5", -2.5}, {"+3", 3.0}, {"1e3", 1000.0}, {".5", 0.5}, {"0x1p3", 8.0},
        {"", std::nullopt}, {" 5", std::nullopt}, {"5 ", std::nullopt}, {"5s", std::nullopt},
        {"nan", std::nullopt}, {"inf", std::nullopt}, {"-infinity", std::nullopt}, {"1e400", std::nullopt},
        {"+-1", std::nullopt}, {"--1", std::nullopt}, {"1,5", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseNumber(text), expected) << '"' << text << '"';
}

TEST(BenchNumbers, ParsingAndPrintingIgnoreTheLocale)
{
    // A German locale would make strtod and printf use a decimal comma.
    const char* had = std::setlocale(LC_NUMERIC, nullptr);
    const std::string previous = had ? had : "C";
    const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ(parseNumber("2.5"), 2.5);
    EXPECT_EQ(fixed(1234.5678, 2), "1234.57");
    std::setlocale(LC_NUMERIC, previous.c_str());
    if (!switched)
        GTEST_LOG_(INFO) << "de_DE.UTF-8 is not installed; checked in the C locale only";
}

TEST(BenchOutput, FormatsLikePrintf)
{
    EXPECT_EQ(fixed(78.25, 1, 6), "  78.2");
    EXPECT_EQ(fixed(1234.56, 1, 6), "1234.6");
    EXPECT_EQ(fixed(0.0, 1, 5), "  0.0");
    EXPECT_EQ(fixed(59.5, 0), "60");
    EXPECT_EQ(fixed(-std::numeric_limits<double>::quiet_NaN(), 3), "nan");
    EXPECT_EQ(fixed(std::numeric_limits<double>::quiet_NaN(), 1, 6), "   nan");
    EXPECT_EQ(fixed(-std::numeric_limits<double>::infinity(), 1), "-inf");
    EXPECT_EQ(padRight("lens", 6), "lens  ");
    EXPECT_EQ(padRight("H.264", 4), "H.264");
    // Padding counts characters, not bytes.
    EXPECT_EQ(padRight("\u21E7\u2318", 4), "\u21E7\u2318  ");
    EXPECT_EQ(shortestDecimal(0.02), "0.02");
    EXPECT_EQ(shortestDecimal(0.7), "0.7");
    EXPECT_EQ(shortestDecimal(3.0), "3.0");
}

TEST(BenchHash, SamplesEveryNinetySeventhByteAboveItsTwoLowBits)
{
    std::vector<std::uint8_t> bytes(1000, 0);
    const auto base = hashBytes(kHashStart, bytes.data(), bytes.size());
    EXPECT_NE(base, kHashStart);
    auto changed = bytes;
    changed[97 * 3] = 0x04; // a top-six-bits change of a sampled byte
    EXPECT_NE(hashBytes(kHashStart, changed.data(), changed.size()), base);
    changed = bytes;
    changed[97 * 3] = 0x03; // low bits only
    changed[98] = 0xFF;     // not sampled
    EXPECT_EQ(hashBytes(kHashStart, changed.data(), changed.size()), base);
    // FNV-1a's first step over a zero byte.
    const std::uint8_t zero = 0;
    EXPECT_EQ(hashBytes(kHashStart, &zero, 1), kHashStart * kHashPrime);
}

TEST(BenchTake, SyntheticPointerRecord)
{
    const auto meta = syntheticMeta();
    ASSERT_EQ(meta.cursor.size(), 300u);
    EXPECT_LT(meta.cursor.back().t, 5.0);
    EXPECT_NEAR(meta.cursor.back().t, 299.0 / 60.0, 1e-12);
    EXPECT_DOUBLE_EQ(meta.cursor[60].x, 0.5 + 0.3 * std::cos(1.7 * meta.cursor[60].t));
    ASSERT_EQ(meta.clicks.size(), 6u);
    EXPECT_DOUBLE_EQ(meta.clicks.back().t, 4.4);
    ASSERT_EQ(meta.keys.size(), 5u);
    EXPECT_EQ(meta.keys[0].label, "\u21E7\u2318S");
    EXPECT_EQ(meta.keys[4].label, "Esc");
    EXPECT_TRUE(meta.cursorHidden);

    const auto plain = plainDocument();
    ASSERT_EQ(plain.zooms.size(), 2u);
    EXPECT_NE(plain.zooms[0].id, plain.zooms[1].id);
    EXPECT_EQ(lensDocument(plain).zoomStyle, ZoomStyle::lens);
    const auto blur = blurDocument(plain);
    EXPECT_TRUE(blur.texts.empty());
    ASSERT_EQ(blur.blurs.size(), 3u);
    EXPECT_EQ(blur.blurs[1].style, BlurStyle::pixelate);
    EXPECT_EQ(blur.captions, plain.captions);
}

TEST(BenchModes, FirstMatchingFlagWins)
{
    const std::vector<std::pair<std::vector<std::string>, BenchMode>> cases = {
        {{"q", "--bench", "b"}, BenchMode::table},
        {{"q", "--bench", "b", "--frames"}, BenchMode::table},
        {{"q", "--bench", "b", "--frames", "f", "--gif"}, BenchMode::gif},
        {{"q", "--gif", "--bench", "b", "--export"}, BenchMode::exportTest},
        {{"q", "--bench", "b", "--blurs", "x", "--spotlight", "y"}, BenchMode::blurs},
        {{"q", "--bench", "b", "--blurs"}, BenchMode::table},
        {{"q", "--bench", "b", "--sections", "s"}, BenchMode::sections},
        {{"q", "--bench", "b", "--Export", "--gif=1"}, BenchMode::table},
    };
    for (const auto& [arguments, mode] : cases)
        EXPECT_EQ(chooseMode(arguments).mode, mode) << arguments.size();
    EXPECT_EQ(chooseMode({"q", "--frames", "out/dir"}).folder, "out/dir");
}

} // namespace
} // namespace quorbel::Bench
