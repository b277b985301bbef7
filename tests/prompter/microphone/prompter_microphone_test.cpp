// The listener on the test environment's sound server: sound played into the
// null sink "quorbel_null" is what the microphone "quorbel_mic" (its monitor,
// remapped) hears, in real time.

#include "prompter/prompter_listener.h"
#include "prompter/script_matcher.h"

#include "prompter/read_aloud.h"

#include <pulse/error.h>
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

namespace quorbel {
namespace {

using namespace quorbel::testing;

constexpr int kLong = 120000; // ms; only reached when a test fails

// Plays 16 kHz mono into the null sink from a thread of its own, at the
// sink's pace.
class SinkPlayer {
public:
    explicit SinkPlayer(std::vector<std::int16_t> samples) : samples_(std::move(samples))
    {
        const pa_sample_spec spec {PA_SAMPLE_S16LE, 16000, 1};
        int error = 0;
        stream_ = pa_simple_new(nullptr, "prompter-test", PA_STREAM_PLAYBACK, "quorbel_null", "reading", &spec,
                                nullptr, nullptr, &error);
        if (!stream_) {
            error_ = pa_strerror(error);
            done_ = true;
            return;
        }
        thread_ = std::thread([this] {
            int error = 0;
            for (std::size_t at = 0; at < samples_.size(); at += 1600) {
                const auto count = std::min<std::size_t>(1600, samples_.size() - at);
                if (pa_simple_write(stream_, samples_.data() + at, count * 2, &error) < 0)
                    break;
            }
            pa_simple_drain(stream_, &error);
            done_ = true;
        });
    }
    ~SinkPlayer()
    {
        if (thread_.joinable())
            thread_.join();
        if (stream_)
            pa_simple_free(stream_);
    }
    const std::string& error() const { return error_; }
    bool done() const { return done_; }

private:
    std::vector<std::int16_t> samples_;
    pa_simple* stream_ = nullptr;
    std::string error_;
    std::atomic<bool> done_ {false};
    std::thread thread_;
};

// Ends every recording stream of Quorbel's own (by its stream name) from the
// server's side, as the server ends a stream whose source goes with nowhere
// to move it, or when it quits. Returns how many it ended.
int endQuorbelRecordings()
{
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "prompter-test");
    pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr);
    auto runUntil = [&](const std::function<bool()>& done) {
        while (!done() && PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            pa_mainloop_iterate(loop, 1, nullptr);
    };
    runUntil([&] { return pa_context_get_state(context) == PA_CONTEXT_READY; });
    std::vector<std::uint32_t> ours;
    bool listed = false;
    struct Listing {
        std::vector<std::uint32_t>* ours;
        bool* listed;
    } listing {&ours, &listed};
    pa_operation_unref(pa_context_get_source_output_info_list(
        context,
        [](pa_context*, const pa_source_output_info* info, int eol, void* user) {
            auto* l = static_cast<Listing*>(user);
            if (eol)
                *l->listed = true;
            else if (info && info->name && std::string(info->name) == "Quorbel recording")
                l->ours->push_back(info->index);
        },
        &listing));
    runUntil([&] { return listed; });
    int ended = 0;
    for (const auto index : ours) {
        int answer = 0;
        pa_operation_unref(pa_context_kill_source_output(
            context, index, [](pa_context*, int success, void* user) { *static_cast<int*>(user) = success ? 1 : -1; },
            &answer));
        runUntil([&] { return answer != 0; });
        ended += answer > 0 ? 1 : 0;
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return ended;
}

TEST(PrompterMicrophone, FollowsAReaderThroughTheMicrophone)
{
    PrompterListener listener;
    ScriptMatcher matcher(readAloudScript());
    const int last = int(matcher.words.size()) - 1;
    QStringList texts, problems;
    std::vector<int> positions;
    listener.onHeard = [&](const QString& text) {
        texts << text;
        matcher.hear(text);
        positions.push_back(matcher.position);
    };
    listener.onProblem = [&](const QString& sentence) { problems << sentence; };
    listener.start(std::string("quorbel_mic"), readAloudScript());
    SinkPlayer player(readAloudSamples());
    ASSERT_EQ(player.error(), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.done(); }, kLong));
    static_cast<void>(QTest::qWaitFor([&] { return matcher.position >= last - 3; }, 20000));
    EXPECT_TRUE(listener.isListening());
    listener.stop();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(" ").toStdString();
    EXPECT_GE(matcher.position, last - 3) << texts.join(" | ").toStdString();
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

// A microphone chosen once and unplugged since: the default source (the
// environment's "quorbel_mic") hears the sound instead.
TEST(PrompterMicrophone, GoneMicrophoneFallsBackToTheDefault)
{
    auto source = microphoneSource();
    std::mutex lock;
    double loudest = 0;
    source->open(
        std::string("quorbel_unplugged_mic"),
        [&](const float* samples, int frames) {
            double sum = 0;
            for (int i = 0; i < 2 * frames; ++i)
                sum += double(samples[i]) * samples[i];
            std::lock_guard guard(lock);
            loudest = std::max(loudest, std::sqrt(sum / std::max(1, 2 * frames)));
        },
        [] {});
    std::vector<std::int16_t> tone(16000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::int16_t(16000 * std::sin(2 * M_PI * 440 * double(i) / 16000));
    SinkPlayer player(tone);
    ASSERT_EQ(player.error(), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.done(); }, kLong));
    source->close();
    // The tone's RMS is 0.35 of full scale; silence and hiss stay far below.
    EXPECT_GT(loudest, 0.2);
}

// The server ends the microphone's stream while the reader is followed (as it
// does when a source goes with nowhere to move its streams, or when it quits):
// the microphone sentence, and listening ends.
TEST(PrompterMicrophone, StreamEndedByTheServerWhileListening)
{
    PrompterListener listener;
    QStringList problems;
    listener.onProblem = [&](const QString& sentence) { problems << sentence; };
    listener.start(std::string("quorbel_mic"), QString::fromStdString(clipsScript()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.isListening() || !problems.isEmpty(); }, kLong));
    ASSERT_TRUE(problems.isEmpty()) << problems.join(" ").toStdString();
    ASSERT_EQ(endQuorbelRecordings(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !problems.isEmpty(); }, 20000));
    EXPECT_EQ(problems, QStringList {PrompterListener::kMicrophoneUnheard});
    EXPECT_FALSE(listener.isActive());
    EXPECT_FALSE(listener.isListening());
}

} // namespace
} // namespace quorbel
