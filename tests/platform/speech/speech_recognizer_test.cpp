#include "platform/speech/speech_recognizer.h"
#include "support/speech_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace quorbel;
using namespace quorbel::speech;
using namespace quorbel::testing;

namespace {

// A tone of `seconds` at -6 dBFS (speech-loud) or a silence, appended.
void append(std::vector<std::int16_t>& samples, double seconds, bool loud)
{
    const auto n = size_t(std::lround(seconds * kSampleRate));
    for (size_t i = 0; i < n; ++i)
        samples.push_back(loud ? std::int16_t(16000 * std::sin(2 * M_PI * 220 * double(i) / kSampleRate)) : 0);
}

struct Layout {
    const char* name;
    std::vector<std::pair<double, bool>> parts; // (seconds, loud)
    std::vector<Utterance> expected;
};

struct Decoded {
    size_t errors = 0;
    size_t words = 0;
    double rate() const { return double(errors) / double(words); }
};

// Every clip recognised on its own.
Decoded decodeClips(Recognizer& recognizer)
{
    Decoded d;
    for (const auto& clip : speechClips()) {
        std::vector<std::string> said;
        for (const auto& w : recognizer.recognize(wavSamples(clip.file())))
            said.push_back(w.text);
        d.errors += wordErrors(clip.words, said);
        d.words += clip.words.size();
    }
    return d;
}

} // namespace

TEST(SpeechUtterances, PausesOfAtLeastFourTenthsSplitAndMarginsOfAQuarterSecondStayInside)
{
    const std::vector<Layout> table {
        {"silence", {{3, false}}, {}},
        {"one burst", {{1, false}, {1, true}, {1, false}}, {{0.75, 2.25}}},
        {"short pause joins", {{1, false}, {1, true}, {0.3, false}, {1, true}, {1, false}}, {{0.75, 3.55}}},
        {"long pause splits", {{1, false}, {1, true}, {0.8, false}, {1, true}, {1, false}}, {{0.75, 2.25}, {2.55, 4.05}}},
        {"margins clipped at the ends", {{1, true}, {2, false}, {1, true}}, {{0, 1.25}, {2.75, 4}}},
    };
    for (const auto& row : table) {
        std::vector<std::int16_t> samples;
        for (const auto& [seconds, loud] : row.parts)
            append(samples, seconds, loud);
        // Quiet room noise under everything, so the quiet level is a real one.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = std::int16_t(samples[i] + int(i * 7919 % 61) - 30);
        const auto found = utterances(samples);
        ASSERT_EQ(found.size(), row.expected.size()) << row.name;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(found[i].start, row.expected[i].start, 0.015) << row.name;
            EXPECT_NEAR(found[i].end, row.expected[i].end, 0.015) << row.name;
        }
    }
}

TEST(SpeechUtterances, SteadyNoiseHoldsNoSpeech)
{
    std::vector<std::int16_t> noise(5 * kSampleRate);
    std::uint32_t state = 1;
    for (auto& s : noise) {
        state = state * 1664525u + 1013904223u;
        s = std::int16_t(int(state >> 20) - 2048) ;
    }
    EXPECT_TRUE(utterances(noise).empty());
}

TEST(SpeechTokens, AlternativesLoseTheirSuffixAndFillersAreNoWords)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> table {
        {"hello", "hello"},       {"read(2)", "read"}, {"<s>", std::nullopt},      {"</s>", std::nullopt},
        {"<sil>", std::nullopt},  {"[NOISE]", std::nullopt}, {"[SPEECH]", std::nullopt}, {"don't", "don't"},
    };
    for (const auto& [token, word] : table)
        EXPECT_EQ(wordOfToken(token), word) << token;
}

TEST(SpeechScript, SentencesEndAtMarksAndLineEndsAndWordsAreLowerCase)
{
    const auto s = scriptSentences("Hello, World! It's me.\nA second line\n\nand why? Yes");
    const std::vector<std::vector<std::string>> expected {
        {"hello", "world"}, {"it's", "me"}, {"a", "second", "line"}, {"and", "why"}, {"yes"}};
    EXPECT_EQ(s, expected);
}

TEST(SpeechScript, TheTrigramModelIsReadByTheRecogniser)
{
    const auto arpa = arpaModel({{"hello", "world"}, {"hello", "there", "world"}});
    EXPECT_NE(arpa.find("ngram 1=5"), std::string::npos) << arpa; // <s> </s> hello there world
    EXPECT_NE(arpa.find("ngram 3="), std::string::npos);
    Recognizer recognizer("Hello world. Hello there, world.");
    EXPECT_TRUE(recognizer.usesScript());
    Recognizer unknownWords("Qzxv blorptang.");
    EXPECT_FALSE(unknownWords.usesScript());
}

TEST(SpeechModel, AMissingModelIsUnavailable)
{
    EXPECT_THROW(Recognizer(std::nullopt, "/nonexistent/model"), SpeechUnavailable);
}

TEST(SpeechRecognition, ReadSpeechComesOutWithFewErrorsAndTheWordsTimes)
{
    Recognizer recognizer;
    const auto d = decodeClips(recognizer);
    std::printf("clips: %zu errors in %zu words, WER %.1f %%\n", d.errors, d.words, 100 * d.rate());
    EXPECT_EQ(d.words, 71u);
    EXPECT_LE(d.rate(), 0.25);

    // Word times: inside the clip, in order, not overlapping.
    const auto clip = speechClips().front();
    std::vector<std::int16_t> samples;
    append(samples, 2, false);
    const auto speech = wavSamples(clip.file());
    samples.insert(samples.end(), speech.begin(), speech.end());
    append(samples, 2, false);
    const double clipEnd = 2 + double(speech.size()) / kSampleRate;
    const auto words = recognizer.recognize(samples);
    ASSERT_FALSE(words.empty());
    EXPECT_NEAR(words.front().start, 2.0, 0.8);
    double last = 0;
    for (const auto& w : words) {
        EXPECT_GE(w.start, 1.7);
        EXPECT_LE(w.start + w.duration, clipEnd + 0.3);
        EXPECT_GE(w.start + 1e-9, last);
        last = w.start + w.duration;
    }
}

TEST(SpeechRecognition, AScriptHelpsWhenReadAndCostsNothingWhenUnrelated)
{
    Recognizer plain;
    const auto base = decodeClips(plain);

    Recognizer asRead(clipsScript());
    ASSERT_TRUE(asRead.usesScript());
    const auto read = decodeClips(asRead);

    Recognizer unrelated("The quarterly report shows revenue grew in every region.\n"
                         "Click the blue button to open settings, then choose a theme.\n"
                         "Our team will deploy the update on Friday afternoon.");
    ASSERT_TRUE(unrelated.usesScript());
    const auto other = decodeClips(unrelated);
    std::printf("WER plain %.1f %%, script as read %.1f %%, unrelated script %.1f %%\n", 100 * base.rate(),
                100 * read.rate(), 100 * other.rate());
    EXPECT_LE(read.rate(), 0.10);
    EXPECT_LE(other.errors, base.errors + 3);
}

TEST(SpeechStreaming, APieceAtATimeTheWordsGrowAndEndAsTheWholeClipsWords)
{
    Recognizer recognizer;
    EXPECT_EQ(recognizer.endUtterance(), "") << "none open";
    const auto clip = speechClips().front(); // 23 words in 7.1 s
    const auto samples = layoutSamples(clipSeconds(clip) + 1, {{clip, 0.5}});
    std::vector<std::string> batch;
    for (const auto& w : recognizer.recognize(samples))
        batch.push_back(w.text);

    auto words = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string w; in >> w;)
            out.push_back(w);
        return out;
    };
    recognizer.beginUtterance();
    EXPECT_TRUE(recognizer.inUtterance());
    EXPECT_EQ(recognizer.hypothesis(), "");
    std::vector<size_t> counts; // the hypothesis's word count after each 43 ms piece
    for (size_t at = 0; at < samples.size(); at += 688) {
        recognizer.feedUtterance(samples.data() + at, std::min<size_t>(688, samples.size() - at));
        const auto hypothesis = recognizer.hypothesis();
        EXPECT_EQ(hypothesis.find("  "), std::string::npos) << hypothesis;
        EXPECT_EQ(hypothesis.find_first_of("<[("), std::string::npos) << hypothesis;
        counts.push_back(words(hypothesis).size());
    }
    const auto streamed = words(recognizer.endUtterance());
    EXPECT_FALSE(recognizer.inUtterance());

    const size_t quarter = counts.size() / 4;
    EXPECT_LE(counts[quarter], counts[2 * quarter]);
    EXPECT_LE(counts[2 * quarter], counts[3 * quarter]);
    EXPECT_LT(counts[quarter], counts.back());
    EXPECT_GE(counts.back() + 3, clip.words.size());
    const auto errors = wordErrors(clip.words, streamed);
    std::printf("streamed %zu errors, whole %zu errors in %zu words\n", errors, wordErrors(clip.words, batch),
                clip.words.size());
    EXPECT_LE(errors, wordErrors(clip.words, batch) + 2);
}

TEST(SpeechStreaming, FramesAboveTheRoomsRecentLevelAreLoud)
{
    std::vector<std::int16_t> samples;
    append(samples, 2, false);
    append(samples, 1, true);
    append(samples, 1, false);
    // A steady noise for 12 s: loud against the quiet room at first, the
    // room's own level once it fills the last 10 s.
    std::uint32_t state = 1;
    for (int i = 0; i < 12 * kSampleRate; ++i) {
        state = state * 1664525u + 1013904223u;
        samples.push_back(std::int16_t(int(state >> 20) - 2048));
    }
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(samples[i] + int(i * 7919 % 61) - 30);

    LoudFrames frames;
    std::vector<size_t> changes; // frames where the judgement flips
    bool was = false;
    for (size_t i = 0; i + LoudFrames::kFrame <= samples.size(); i += LoudFrames::kFrame)
        if (frames.loud(samples.data() + i) != was) {
            was = !was;
            changes.push_back(i / LoudFrames::kFrame);
        }
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[0], 200u); // the tone
    EXPECT_EQ(changes[1], 300u);
    EXPECT_EQ(changes[2], 400u); // the noise…
    EXPECT_GT(changes[3], 1000u); // …until it is most of the last 10 s
    EXPECT_LT(changes[3], 1400u);
}
