// The listener on a made-up microphone that plays prepared sound (real read
// speech) from a thread of its own, with the installed speech model.

#include "prompter/prompter_listener.h"
#include "prompter/script_matcher.h"
#include "prompter/prompter_fixture.h"

#include "model/quorbel_error.h"
#include "prompter/read_aloud.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace quorbel {
namespace {

using namespace quorbel::testing;
using Sounds = std::vector<std::vector<float>>;

// What the test sees of its microphone, which the listener owns.
struct FakeMicrophone {
    std::atomic<int> opens {0};
    std::atomic<int> closes {0};
    std::atomic<bool> isOpen {false};
    std::atomic<bool> playedAll {false};
    std::mutex lock;
    std::function<void()> ended;

    // The stream stops by itself, told from a thread of its own as a sound
    // server would.
    void end()
    {
        std::function<void()> tell;
        {
            std::lock_guard guard(lock);
            tell = ended;
        }
        std::thread([tell] {
            if (tell)
                tell();
        }).join();
    }
};

// The n-th open plays the n-th sound (48 kHz stereo) in pieces of 20 ms as
// fast as it goes, or as far as `allowed` seconds of it when given, then
// stays open and silent.
class FakeSource : public SoundSource {
public:
    FakeSource(std::shared_ptr<FakeMicrophone> mic, Sounds sounds, bool refuses = false,
               std::shared_ptr<std::atomic<double>> allowed = nullptr)
        : mic_(std::move(mic)), sounds_(std::move(sounds)), refuses_(refuses), allowed_(std::move(allowed))
    {
    }
    ~FakeSource() override { player_ = {}; }

    void open(const std::optional<std::string>&, Samples samples, std::function<void()> ended) override
    {
        const auto n = std::size_t(mic_->opens++);
        if (refuses_)
            throw QuorbelError("No microphone answers.");
        {
            std::lock_guard guard(mic_->lock);
            mic_->ended = std::move(ended);
        }
        mic_->isOpen = true;
        mic_->playedAll = false;
        const std::vector<float>* sound = n < sounds_.size() ? &sounds_[n] : nullptr;
        player_ = std::jthread([this, sound, samples = std::move(samples)](std::stop_token stop) {
            constexpr std::size_t piece = 960;
            const std::size_t frames = sound ? sound->size() / 2 : 0;
            for (std::size_t at = 0; at < frames && !stop.stop_requested();) {
                if (allowed_ && double(at + piece) / 48000 > allowed_->load()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                samples(sound->data() + 2 * at, int(std::min(piece, frames - at)));
                at += piece;
            }
            mic_->playedAll = !stop.stop_requested();
        });
    }
    void close() override
    {
        player_ = {};
        {
            std::lock_guard guard(mic_->lock);
            mic_->ended = nullptr;
        }
        mic_->isOpen = false;
        ++mic_->closes;
    }

private:
    std::shared_ptr<FakeMicrophone> mic_;
    Sounds sounds_;
    bool refuses_;
    std::shared_ptr<std::atomic<double>> allowed_;
    std::jthread player_;
};

// Results handed to the GUI thread at the test's choice.
class ProbedListener : public PrompterListener {
public:
    using PrompterListener::PrompterListener;
    using PrompterListener::postHeard;
};

// What one listener said, in order.
struct Heard {
    QStringList texts;
    QStringList problems;
    void watch(PrompterListener& listener)
    {
        listener.onHeard = [this](const QString& text) { texts << text; };
        listener.onProblem = [this](const QString& sentence) { problems << sentence; };
    }
    bool said(const QString& word) const
    {
        for (const auto& text : texts)
            if (text.toLower().split(' ', Qt::SkipEmptyParts).contains(word))
                return true;
        return false;
    }
};

std::vector<float> clipSound(int index, double before = 0.3, double after = 1.0)
{
    const auto clip = speechClips().at(std::size_t(index));
    return stereo48k(layoutSamples(before + clipSeconds(clip) + after, {{clip, before}}));
}

const QString kScript = QString::fromStdString(clipsScript());
constexpr int kLong = 60000; // ms; only reached when a test fails

TEST(PrompterListener, SecondStartWhileActiveDoesNothing)
{
    auto mic = std::make_shared<FakeMicrophone>();
    PrompterListener listener(std::make_unique<FakeSource>(mic, Sounds {}));
    listener.start(std::nullopt, kScript);
    listener.start(std::string("another"), kScript);
    EXPECT_EQ(mic->opens, 1);
    EXPECT_TRUE(listener.isActive());
    listener.stop();
    EXPECT_EQ(mic->closes, 1);
}

struct FailedStart {
    const char* name;
    bool modelMissing;
    bool refuses;
    QString sentence;
    int opens;
    QString script = kScript;
};

void PrintTo(const FailedStart& c, std::ostream* out)
{
    *out << c.name;
}

class PrompterListenerFailedStart : public ::testing::TestWithParam<FailedStart> {};

TEST_P(PrompterListenerFailedStart, ReportsOneSentenceAndStops)
{
    const auto& c = GetParam();
    QTemporaryDir empty;
    auto mic = std::make_shared<FakeMicrophone>();
    PrompterListener listener(std::make_unique<FakeSource>(mic, Sounds {clipSound(1)}, c.refuses),
                              c.modelMissing ? std::filesystem::path(empty.path().toStdString())
                                             : speech::defaultModelFolder());
    Heard heard;
    heard.watch(listener);
    QSignalSpy listening(&listener, &PrompterListener::listeningChanged);
    listener.start(std::nullopt, c.script);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.problems.isEmpty(); }, kLong));
    QCoreApplication::processEvents();
    EXPECT_EQ(heard.problems, QStringList {c.sentence});
    EXPECT_EQ(mic->opens, c.opens);
    EXPECT_FALSE(mic->isOpen);
    EXPECT_FALSE(listener.isActive());
    EXPECT_FALSE(listener.isListening());
    EXPECT_EQ(listening.count(), 0);
    EXPECT_TRUE(heard.texts.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrompterListenerFailedStart,
    ::testing::Values(FailedStart {"modelMissing", true, false, PrompterListener::kRecognitionUnavailable, 0},
                      FailedStart {"microphoneRefuses", false, true, PrompterListener::kMicrophoneUnheard, 1},
                      // Names and made-up words the recogniser has never heard of.
                      FailedStart {"scriptMostlyUnknown", false, false, PrompterListener::kScriptUnknown, 1,
                                   QStringLiteral("Zxqv blorf, hello. Quorbtang vlimsy.")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrompterListener, TextsAreExact)
{
    EXPECT_EQ(PrompterListener::kRecognitionUnavailable,
              "Speech recognition isn't available right now, so the text scrolls at a set speed.");
    EXPECT_EQ(PrompterListener::kMicrophoneUnheard,
              "Quorbel couldn't hear the microphone, so the text scrolls at a set speed.");
    EXPECT_EQ(PrompterListener::kScriptUnknown, "Quorbel's speech recognition doesn't know enough of this script's "
                                                "words, so the text scrolls at a set speed.");
}

// Stopped while its recogniser loads, a start goes quietly; what the reader
// said meanwhile is never heard, even once the load is done (which a start
// for the same script then reuses).
TEST(PrompterListener, StopDuringLoadIsQuiet)
{
    auto mic = std::make_shared<FakeMicrophone>();
    // "had he married a more amiable woman…", then "unless to be rather cold hearted…".
    PrompterListener listener(std::make_unique<FakeSource>(mic, Sounds {clipSound(3), clipSound(2)}));
    Heard heard;
    heard.watch(listener);
    QSignalSpy listening(&listener, &PrompterListener::listeningChanged);
    listener.start(std::nullopt, kScript);
    ASSERT_TRUE(QTest::qWaitFor([&] { return mic->playedAll.load(); }, kLong));
    listener.stop();
    EXPECT_FALSE(listener.isActive());
    EXPECT_FALSE(mic->isOpen);
    EXPECT_EQ(mic->closes, 1);

    listener.start(std::nullopt, kScript);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.said("selfish") || heard.said("hearted"); }, kLong))
        << heard.texts.join(" | ").toStdString();
    listener.stop();
    QCoreApplication::processEvents();
    EXPECT_TRUE(heard.problems.isEmpty());
    for (const char* word : {"married", "woman", "respectable"})
        EXPECT_FALSE(heard.said(word)) << word << " in " << heard.texts.join(" | ").toStdString();
    EXPECT_EQ(listening.count(), 2); // on and off, the second start's
}

// Stopped in the middle of a sentence and started again at once: the next
// start's sound is decoded afresh, never mixed with the sentence left behind.
TEST(PrompterListener, RestartWhileDecoding)
{
    auto mic = std::make_shared<FakeMicrophone>();
    // "and mister john dashwood had then leisure…", then "unless to be rather cold hearted…".
    PrompterListener listener(std::make_unique<FakeSource>(mic, Sounds {clipSound(0), clipSound(2)}));
    Heard heard;
    heard.watch(listener);
    listener.start(std::nullopt, kScript);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.texts.isEmpty(); }, kLong));
    listener.stop();
    heard.texts.clear();
    listener.start(std::nullopt, kScript);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.said("selfish"); }, kLong)) << heard.texts.join(" | ").toStdString();
    listener.stop();
    for (const char* word : {"dashwood", "leisure", "consider", "prudently", "power"})
        EXPECT_FALSE(heard.said(word)) << word << " in " << heard.texts.join(" | ").toStdString();
    EXPECT_TRUE(heard.problems.isEmpty());
}

// Only the latest 10 s of sound wait for the recogniser.
TEST(PrompterListener, OlderSoundIsDroppedWhileLoading)
{
    auto mic = std::make_shared<FakeMicrophone>();
    const auto c = speechClips();
    // "and mister john dashwood had then leisure…" at 0.5 s, "unless to be rather cold hearted…" at 12 s.
    const auto sound = stereo48k(layoutSamples(18, {{c[0], 0.5}, {c[2], 12}}));
    PrompterListener listener(std::make_unique<FakeSource>(mic, Sounds {sound}));
    Heard heard;
    heard.watch(listener);
    listener.start(std::nullopt, kScript);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.said("selfish"); }, kLong)) << heard.texts.join(" | ").toStdString();
    for (const char* word : {"dashwood", "leisure", "consider", "prudently", "power"})
        EXPECT_FALSE(heard.said(word)) << word << " in " << heard.texts.join(" | ").toStdString();
}

// Results of a request that ended (by its final result or a newer request)
// and results still on their way when the listener stops or starts again
// never reach onHeard.
TEST(PrompterListener, LateResultsAreDropped)
{
    auto mic = std::make_shared<FakeMicrophone>();
    ProbedListener listener(std::make_unique<FakeSource>(mic, Sounds {}));
    Heard heard;
    heard.watch(listener);
    listener.start(std::nullopt, kScript);
    listener.postHeard("one", 1, false);
    listener.postHeard("one two", 1, true);
    listener.postHeard("one two three", 1, false); // its request ended with "one two"
    listener.postHeard("four", 2, false);
    listener.postHeard("late", 1, false);
    listener.postHeard("four five", 2, false);
    QCoreApplication::processEvents();
    listener.postHeard("before stop", 2, false);
    listener.stop();
    listener.start(std::nullopt, kScript);
    listener.postHeard("new start", 1, false);
    listener.postHeard("before restart", 1, false);
    QCoreApplication::processEvents(); // "new start" and "before restart" belong to the second start
    listener.postHeard("of the second start", 1, false);
    listener.stop();
    listener.start(std::nullopt, kScript);
    QCoreApplication::processEvents();
    listener.stop();
    EXPECT_EQ(heard.texts, (QStringList {"one", "one two", "four", "four five", "new start", "before restart"}));
}

TEST(PrompterListener, SourceEndingWhileListeningReportsTheMicrophone)
{
    auto mic = std::make_shared<FakeMicrophone>();
    PrompterListener listener(std::make_unique<FakeSource>(mic, Sounds {}));
    Heard heard;
    heard.watch(listener);
    listener.start(std::nullopt, kScript);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.isListening(); }, kLong));
    QSignalSpy listening(&listener, &PrompterListener::listeningChanged);
    mic->end();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.problems.isEmpty(); }, kLong));
    QCoreApplication::processEvents();
    EXPECT_EQ(heard.problems, QStringList {PrompterListener::kMicrophoneUnheard});
    EXPECT_FALSE(listener.isActive());
    EXPECT_FALSE(listener.isListening());
    EXPECT_EQ(listening.count(), 1);
    EXPECT_FALSE(mic->isOpen);
}

// A reading into the listener: every transcription goes to a matcher of the
// script, which must follow the reader to the last words. The sound goes in
// as fast as the listener decodes it: never more than 8 s past where the
// matcher's word was said (placed within its clip by its rank among the
// clip's words), so none of it waits long enough to be dropped, however slow
// the machine.
struct Following {
    const char* name;
    bool scriptModel; // the recogniser knows the script; otherwise the general model alone
};

void PrintTo(const Following& c, std::ostream* out)
{
    *out << c.name;
}

class PrompterFollow : public ::testing::TestWithParam<Following> {};

TEST_P(PrompterFollow, MatcherReachesTheEnd)
{
    const auto& c = GetParam();
    constexpr double kLead = 8;
    const auto placements = readAloudPlacements();
    auto allowed = std::make_shared<std::atomic<double>>(kLead);
    auto mic = std::make_shared<FakeMicrophone>();
    auto source = std::make_unique<FakeSource>(mic, Sounds {stereo48k(readAloudSamples())}, false, allowed);
    // With the script's own model the teleprompter follows, as in a take;
    // the general model alone is the listener's, with a matcher of the test's.
    std::optional<test::PrompterHome> home; // the teleprompter stores its settings
    std::optional<Teleprompter> prompter;
    std::optional<PrompterListener> plain;
    ScriptMatcher ownMatcher(readAloudScript());
    if (c.scriptModel) {
        home.emplace();
        prompter.emplace(std::make_unique<PrompterListener>(std::move(source)));
    }
    else
        plain.emplace(std::move(source));
    PrompterListener& listener = prompter ? prompter->listener() : *plain;
    const ScriptMatcher& matcher = prompter ? prompter->matcher() : ownMatcher;
    std::vector<int> sentenceStarts; // the first word of each sentence
    int words = 0;
    for (const auto& p : placements) {
        sentenceStarts.push_back(words);
        words += int(p.clip.words.size());
    }
    ASSERT_EQ(int(ownMatcher.words.size()), words);
    std::vector<int> positions;
    auto follow = prompter ? std::function<void(const QString&)>(listener.onHeard)
                           : [&](const QString& text) { ownMatcher.hear(text); };
    Heard heard;
    heard.watch(listener);
    auto note = listener.onHeard;
    listener.onHeard = [&, note, follow](const QString& text) {
        note(text);
        follow(text);
        positions.push_back(matcher.position);
        const auto sentence = std::upper_bound(sentenceStarts.begin(), sentenceStarts.end(), matcher.position)
            - sentenceStarts.begin() - 1;
        if (sentence < 0)
            return;
        const auto& p = placements[std::size_t(sentence)];
        const double rank = double(matcher.position - sentenceStarts[std::size_t(sentence)]) / double(p.clip.words.size());
        *allowed = p.at + rank * (p.end() - p.at) + kLead;
    };
    if (prompter) {
        prompter->setScript(readAloudScript());
        prompter->setFollowVoice(true);
        prompter->togglePlay();
    } else {
        listener.start(std::nullopt, QString());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return mic->playedAll.load(); }, 120000))
        << heard.texts.join(" | ").toStdString();
    // The last sentence's final result comes once the hiss after it is decoded.
    static_cast<void>(QTest::qWaitFor([&] { return matcher.position >= words - 4; }, kLong));
    EXPECT_TRUE(heard.problems.isEmpty());
    EXPECT_GE(matcher.position, words - 4) << heard.texts.join(" | ").toStdString(); // within 3 words of the end
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    if (prompter) {
        // The strip has brought the last lines to the top.
        const PrompterLayout& layout = prompter->currentLayout();
        const double lastSentence = layout.lineTop(matcher.ranges[std::size_t(sentenceStarts.back())].location);
        EXPECT_GE(prompter->target(), std::min(lastSentence, prompter->endPosition()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(prompter->offset() - prompter->target()) <= 0.3; }, 5000))
            << prompter->offset() << " " << prompter->target();
        prompter->hide();
    }
    listener.stop();
}

// The script is the five sentences twice: the second half repeats the first.
INSTANTIATE_TEST_SUITE_P(Reading, PrompterFollow,
                         ::testing::Values(Following {"scriptModel", true}, Following {"generalModel", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorbel
