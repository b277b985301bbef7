// Live decoding for following a reader: read speech fed in the small buffers
// a microphone gives, its requests, their final results and what the script
// matcher makes of the texts; which scripts the recogniser can follow.
#include "prompter/script_matcher.h"
#include "prompter/voice_decoder.h"
#include "support/speech_samples.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace quorbel {
namespace {

using namespace quorbel::testing;

constexpr std::size_t kBuffer = 688; // 43 ms

struct Timed {
    VoiceDecoder::Heard heard;
    double at = 0; // seconds of sound fed when it was reported
};

std::vector<Timed> feedAll(VoiceDecoder& decoder, const std::vector<std::int16_t>& samples, std::size_t buffer)
{
    std::vector<Timed> out;
    for (std::size_t at = 0; at < samples.size(); at += buffer) {
        const auto n = std::min(buffer, samples.size() - at);
        for (auto& heard : decoder.feed(samples.data() + at, n))
            out.push_back({heard, double(at + n) / speech::kSampleRate});
    }
    for (auto& heard : decoder.finish())
        out.push_back({heard, double(samples.size()) / speech::kSampleRate});
    return out;
}

std::vector<std::string> wordsOf(const QString& text)
{
    std::vector<std::string> out;
    for (const auto& w : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.push_back(w.toStdString());
    return out;
}

TEST(PrompterDecoder, TenReadSentencesAreTenRequestsEachEndingAtItsPauseAndTheMatcherFollows)
{
    const auto clips = speechClips();
    std::vector<Placement> layout;
    double at = 1;
    for (int round = 0; round < 2; ++round)
        for (const auto& clip : clips) {
            layout.push_back({clip, at});
            at = layout.back().end() + 1;
        }
    VoiceDecoder decoder(VoiceDecoder::loadRecognizer(QString::fromStdString(clipsScript())));
    EXPECT_EQ(decoder.request(), 1);
    const auto heard = feedAll(decoder, layoutSamples(at, layout), kBuffer);

    ScriptMatcher matcher(QString::fromStdString(clipsScript()));
    int request = 1;
    int partials = 0;
    std::size_t errors = 0, words = 0;
    for (const auto& [h, time] : heard) {
        matcher.hear(h.text);
        ASSERT_EQ(h.request, request) << h.text.toStdString();
        const auto& clip = layout[std::size_t(request - 1)];
        EXPECT_GT(time, clip.at) << "the room alone gives no text";
        if (!h.isFinal) {
            ++partials;
            continue;
        }
        // Ended by the pause after its sentence, before the next one starts.
        EXPECT_GT(time, clip.end()) << request;
        EXPECT_LT(time, clip.end() + 1) << request;
        EXPECT_GE(partials, 5) << request;
        errors += wordErrors(clip.clip.words, wordsOf(h.text));
        words += clip.clip.words.size();
        partials = 0;
        ++request;
    }
    EXPECT_EQ(request, 11) << "ten finals";
    EXPECT_EQ(decoder.request(), 11);
    std::printf("finals: %zu errors in %zu words\n", errors, words);
    EXPECT_LE(errors, words / 10);
    EXPECT_GE(matcher.position, int(matcher.words.size()) - 4);
}

TEST(PrompterDecoder, SpeechWithoutPausesIsCutAfterFiftySecondsAndGoesOnInTheNextRequest)
{
    // The clips one after another without a breath between them, from 1 s
    // on: their trailing quiet is overwritten by the next one.
    const auto clips = speechClips();
    std::vector<Placement> layout;
    std::vector<std::string> said;
    for (double at = 1; at < 53;) {
        const auto& clip = clips[layout.size() % clips.size()];
        layout.push_back({clip, at});
        said.insert(said.end(), clip.words.begin(), clip.words.end());
        at = layout.back().end() - 0.35;
    }
    const double seconds = layout.back().end() + 0.3;
    VoiceDecoder decoder(VoiceDecoder::loadRecognizer(QString::fromStdString(clipsScript())));
    // Whole seconds: the cut falls inside a buffer.
    const auto heard = feedAll(decoder, layoutSamples(seconds, layout), speech::kSampleRate);

    std::vector<Timed> finals;
    int last = 1;
    for (const auto& t : heard) {
        EXPECT_GE(t.heard.request, last);
        last = t.heard.request;
        if (t.heard.isFinal)
            finals.push_back(t);
    }
    ASSERT_EQ(finals.size(), 2u);
    EXPECT_EQ(finals[0].heard.request, 1);
    EXPECT_EQ(finals[1].heard.request, 2);
    // 50 s from the speech's start, with the lead before it.
    EXPECT_EQ(finals[0].at, 51.0) << "fed up to 51 s";
    EXPECT_NEAR(finals[1].at, seconds, 1e-3) << "the end";
    // Nothing lost or heard twice at the cut.
    auto both = wordsOf(finals[0].heard.text);
    const auto second = wordsOf(finals[1].heard.text);
    both.insert(both.end(), second.begin(), second.end());
    const auto errors = wordErrors(said, both);
    std::printf("cut after %zu words; %zu errors in %zu words\n", wordsOf(finals[0].heard.text).size(), errors,
                said.size());
    EXPECT_GE(second.size(), 10u);
    EXPECT_LE(errors, said.size() / 10);
}

TEST(PrompterDecoder, TheRoomAndAClickAloneStartNoRequest)
{
    VoiceDecoder decoder(VoiceDecoder::loadRecognizer(QString::fromStdString(clipsScript())));
    auto samples = layoutSamples(6, {});
    for (std::size_t i = 3 * speech::kSampleRate; i < 3 * speech::kSampleRate + 480; ++i) // 30 ms
        samples[i] = std::int16_t(i % 20 < 10 ? 12000 : -12000);
    EXPECT_TRUE(feedAll(decoder, samples, kBuffer).empty());
    EXPECT_EQ(decoder.request(), 1);
}

TEST(PrompterDecoder, TheRecogniserFollowsOnlyAScriptItMostlyKnows)
{
    struct Row {
        const char* what;
        QString script;
        std::filesystem::path model;
        bool usable;
    };
    QTemporaryDir empty;
    const std::vector<Row> table {
        {"the clips", QString::fromStdString(clipsScript()), speech::defaultModelFolder(), true},
        {"no words", QStringLiteral(" … \n"), speech::defaultModelFolder(), true},
        {"half known", QStringLiteral("Hello world. Zxqv blorf."), speech::defaultModelFolder(), true},
        {"mostly unknown", QStringLiteral("Zxqv blorf, hello. Quorbtang vlimsy."), speech::defaultModelFolder(), false},
        {"no model", QStringLiteral("Hello world."), empty.path().toStdString(), false},
    };
    for (const auto& row : table) {
        if (row.usable)
            EXPECT_NE(VoiceDecoder::loadRecognizer(row.script, row.model), nullptr) << row.what;
        else
            EXPECT_THROW(VoiceDecoder::loadRecognizer(row.script, row.model), speech::SpeechUnavailable) << row.what;
    }
}

} // namespace
} // namespace quorbel
