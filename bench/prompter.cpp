// The teleprompter's live decoding: the ten LibriVox sentences (the five
// clips of pocketsphinx-testdata twice, 1 s apart) fed through VoiceDecoder
// in 43 ms buffers at full speed with the clips' own script. Reported: the
// processor time as a share of the sound's length (what following a reader
// costs at real time), and how late each word first shows in a hypothesis:
// the sound fed after the word's end (its end as recognising the sentence
// whole places it) plus the time the feed that showed it took.
//
// Then the teleprompter itself, with its listener on a microphone that plays
// the same sentences at real time: from a word's end in the sound to the
// strip's target moving, and the process's share of a core meanwhile; the
// matcher's step on a 5,000-word script; Play to listening with the model
// cold and warm; and a keystroke in the editor with 5,000 words (the layout
// remade and the strip painted).
// Run headless: QT_QPA_PLATFORM=offscreen build/bench/bench_prompter

#include "prompter/prompter_listener.h"
#include "prompter/prompter_strip.h"
#include "prompter/script_matcher.h"
#include "prompter/teleprompter.h"
#include "prompter/voice_decoder.h"
#include "prompter/read_aloud.h"

#include "process_cpu.h"

#include <QApplication>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace quorbel;
using namespace quorbel::testing;

constexpr std::size_t kBuffer = 688; // 43 ms

std::vector<std::string> wordsOf(const QString& text)
{
    std::vector<std::string> out;
    for (const auto& w : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.push_back(w.toStdString());
    return out;
}

// Which of `final`'s words a longest common subsequence with `heard` holds.
std::vector<bool> shown(const std::vector<std::string>& heard, const std::vector<std::string>& final)
{
    std::vector<std::vector<int>> longest(heard.size() + 1, std::vector<int>(final.size() + 1));
    for (size_t i = heard.size(); i-- > 0;)
        for (size_t j = final.size(); j-- > 0;)
            longest[i][j] = heard[i] == final[j] ? longest[i + 1][j + 1] + 1
                                                 : std::max(longest[i + 1][j], longest[i][j + 1]);
    std::vector<bool> out(final.size());
    for (size_t i = 0, j = 0; i < heard.size() && j < final.size();) {
        if (heard[i] == final[j]) {
            out[j] = true;
            ++i, ++j;
        } else if (longest[i + 1][j] >= longest[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    return out;
}

double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(q * double(values.size())))];
}

void BM_DecodeTenSentences(benchmark::State& state)
{
    const auto layout = readAloudPlacements();
    const auto samples = readAloudSamples();
    const auto recognizer = VoiceDecoder::loadRecognizer(QString::fromStdString(clipsScript()));
    // Where each sentence's words end, recognised whole.
    std::vector<std::vector<speech::RecognizedWord>> timed;
    for (const auto& p : layout)
        timed.push_back(recognizer->recognize(layoutSamples(p.end() + 1, {p})));

    struct Seen {
        VoiceDecoder::Heard heard;
        double at = 0;     // sound fed, s
        double decode = 0; // the feed's own time, s
    };
    std::vector<Seen> seen;
    double cpu = 0;
    for (auto _ : state) {
        seen.clear();
        VoiceDecoder decoder(recognizer);
        const double before = bench::cpuSeconds();
        for (size_t i = 0; i < samples.size(); i += kBuffer) {
            const auto n = std::min(kBuffer, samples.size() - i);
            const auto start = std::chrono::steady_clock::now();
            auto heard = decoder.feed(samples.data() + i, n);
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            for (auto& h : heard)
                seen.push_back({std::move(h), double(i + n) / speech::kSampleRate, took});
        }
        decoder.finish();
        cpu += bench::cpuSeconds() - before;
    }

    std::vector<double> latencies;
    int partials = 0, comparable = 0;
    for (int request = 1; request <= int(layout.size()); ++request) {
        std::vector<std::string> final;
        for (const auto& s : seen) {
            partials += s.heard.request == request && !s.heard.isFinal;
            if (s.heard.request == request && s.heard.isFinal)
                final = wordsOf(s.heard.text);
        }
        const auto& words = timed[size_t(request - 1)];
        // Only where the whole sentence gave the same words, so times line up.
        if (final.size() != words.size()
            || !std::equal(final.begin(), final.end(), words.begin(), [](const auto& a, const auto& b) {
                   return a == b.text;
               }))
            continue;
        ++comparable;
        for (size_t k = 0; k < final.size(); ++k)
            for (const auto& s : seen)
                if (s.heard.request == request && shown(wordsOf(s.heard.text), final)[k]) {
                    latencies.push_back(s.at - (words[k].start + words[k].duration) + s.decode);
                    break;
                }
    }
    const double seconds = double(samples.size()) / speech::kSampleRate;
    state.counters["cpu_share"] = cpu / (seconds * double(state.iterations()));
    state.counters["partials"] = partials;
    state.counters["sentences_timed"] = comparable;
    state.counters["latency_median_s"] = quantile(latencies, 0.5);
    state.counters["latency_p90_s"] = quantile(latencies, 0.9);
    state.counters["latency_max_s"] = quantile(latencies, 1);
}

void BM_LoadRecognizer(benchmark::State& state)
{
    const auto script = QString::fromStdString(clipsScript());
    for (auto _ : state)
        benchmark::DoNotOptimize(VoiceDecoder::loadRecognizer(script));
}

// The teleprompter itself, at real time.


using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Plays 48 kHz stereo sound as a microphone in 43 ms buffers at real time,
// then silence, from its own thread.
class PlayedSource : public SoundSource {
public:
    explicit PlayedSource(std::vector<float> stereo) : sound_(std::move(stereo)) {}
    ~PlayedSource() override { close(); }
    void open(const std::optional<std::string>&, Samples samples, std::function<void()>) override
    {
        close();
        started_ = Clock::now();
        thread_ = std::jthread([this, samples](std::stop_token stop) {
            constexpr std::size_t kFrames = 2064; // 43 ms at 48 kHz
            std::vector<float> buffer(kFrames * 2);
            for (std::size_t block = 0; !stop.stop_requested(); ++block) {
                const std::size_t from = std::min(block * kFrames * 2, sound_.size());
                const std::size_t count = std::min(kFrames * 2, sound_.size() - from);
                std::fill(std::copy_n(sound_.begin() + std::ptrdiff_t(from), count, buffer.begin()), buffer.end(), 0.0f);
                samples(buffer.data(), int(kFrames));
                std::this_thread::sleep_until(started_ + std::chrono::microseconds(std::int64_t(block + 1) * std::int64_t(kFrames) * 1'000'000 / 48000));
            }
        });
    }
    void close() override
    {
        if (thread_.joinable()) {
            thread_.request_stop();
            thread_.join();
        }
    }
    // Seconds of sound played so far, as of `when`.
    double playedAt(Clock::time_point when) const { return seconds(when - started_); }

private:
    std::vector<float> sound_;
    Clock::time_point started_;
    std::jthread thread_;
};

// A silent microphone, for timing the start alone.
class SilentSource : public SoundSource {
public:
    void open(const std::optional<std::string>&, Samples, std::function<void()>) override {}
    void close() override {}
};

struct Prefs {
    Prefs()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings().clear();
    }
    QTemporaryDir dir;
};

// When each script word ends in the sound: the words the recogniser finds in
// the whole sound, walked along the script (a word found within the next
// three script words is that word).
std::vector<std::optional<double>> wordEnds(const std::vector<std::int16_t>& sound, const ScriptMatcher& script)
{
    speech::Recognizer recognizer(readAloudScript().toStdString());
    std::vector<std::optional<double>> ends(script.words.size());
    std::size_t next = 0;
    for (const auto& word : recognizer.recognize(sound)) {
        const QString heard = ScriptMatcher::simplify(QString::fromStdString(word.text));
        for (std::size_t k = next; k < std::min(next + 3, script.words.size()); ++k)
            if (script.words[k] == heard) {
                ends[k] = word.start + word.duration;
                next = k + 1;
                break;
            }
    }
    return ends;
}

void BM_FollowInRealTime(benchmark::State& state)
{
    Prefs prefs;
    const auto sound = readAloudSamples();
    const auto stereo = stereo48k(sound);
    const ScriptMatcher words(readAloudScript());
    const auto ends = wordEnds(sound, words);
    for (auto _ : state) {
        auto source = std::make_unique<PlayedSource>(stereo);
        PlayedSource* played = source.get();
        Teleprompter t(std::make_unique<PrompterListener>(std::move(source)));
        t.setScript(readAloudScript());
        t.setContentHeight(t.currentLayout().contentHeight());
        t.setFollowVoice(true);
        // Every hearing that moves the matcher sets the strip's target.
        std::vector<double> delays;
        int reached = -1;
        auto hear = t.listener().onHeard;
        t.listener().onHeard = [&, hear](const QString& text) {
            hear(text);
            const int p = t.matcher().position;
            if (p <= reached)
                return;
            reached = p;
            if (ends[std::size_t(p)])
                delays.push_back(played->playedAt(Clock::now()) - *ends[std::size_t(p)]);
        };
        const double cpu0 = bench::cpuSeconds();
        const auto start = Clock::now();
        t.togglePlay();
        const double length = double(sound.size()) / 16000 + 2;
        QTest::qWait(int(length * 1000));
        const double wall = seconds(Clock::now() - start);
        const double cpu = bench::cpuSeconds() - cpu0;
        t.hide();
        state.counters["median_s"] = quantile(delays, 0.5);
        state.counters["p90_s"] = quantile(delays, 0.9);
        state.counters["max_s"] = delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end());
        state.counters["moves"] = double(delays.size());
        state.counters["last_word"] = reached;
        state.counters["words"] = double(words.words.size());
        state.counters["cpu_share"] = cpu / wall;
    }
}
BENCHMARK(BM_FollowInRealTime)->Iterations(1)->Unit(benchmark::kSecond);

void BM_Hear(benchmark::State& state)
{
    // A 5,000-word script, followed by a transcription that grows as it would.
    QString script;
    const auto clips = readAloudScript();
    while (ScriptMatcher(script).words.size() < 5000)
        script += clips;
    const ScriptMatcher base(script);
    ScriptMatcher m = base;
    std::size_t i = 0;
    QString heard;
    for (auto _ : state) {
        if (i + 1 >= base.words.size()) {
            m = base;
            i = 0;
            heard.clear();
        }
        heard += base.words[i++] + QLatin1Char(' ');
        if (heard.size() > 400)
            heard = heard.right(200);
        benchmark::DoNotOptimize(m.hear(heard));
    }
}
BENCHMARK(BM_Hear)->Unit(benchmark::kMicrosecond);

double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

// Play to listening: range(0) 0 cold (the recogniser loads), 1 warm (the one
// kept from the last Play); range(1) 0 a silent made-up microphone (the
// teleprompter's own share), 1 the sound server's default one (opening it
// too; skipped without a server). Run one at a time to see each's memory.
void BM_PlayToListening(benchmark::State& state)
{
    Prefs prefs;
    const bool warm = state.range(0) != 0;
    auto make = [&] {
        auto t = std::make_unique<Teleprompter>(std::make_unique<PrompterListener>(
            state.range(1) ? microphoneSource() : std::unique_ptr<SoundSource>(std::make_unique<SilentSource>())));
        t->setScript(readAloudScript());
        t->setFollowVoice(true);
        return t;
    };
    auto listens = [](Teleprompter& t) {
        return QTest::qWaitFor([&] { return t.isListening() || t.voiceProblem(); }, 15000) && t.isListening();
    };
    std::unique_ptr<Teleprompter> t;
    if (warm) {
        t = make();
        t->togglePlay();
        if (!listens(*t))
            state.SkipWithError("it never listened (no sound server?)");
        t->togglePlay();
    }
    for (auto _ : state) {
        if (!warm)
            t = make();
        const auto start = Clock::now();
        t->togglePlay();
        if (!listens(*t)) {
            state.SkipWithError("it never listened (no sound server?)");
            break;
        }
        state.SetIterationTime(seconds(Clock::now() - start));
        t->togglePlay();
    }
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_PlayToListening)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_KeystrokeWith5000Words(benchmark::State& state)
{
    Prefs prefs;
    QString script;
    const auto clips = readAloudScript();
    while (ScriptMatcher(script).words.size() < 5000)
        script += clips;
    Teleprompter t(std::make_unique<PrompterListener>(std::make_unique<SilentSource>()));
    t.setScript(script);
    t.setOn(true);
    t.show(nullptr);
    auto* strip = t.panel()->findChild<PrompterStrip*>();
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        t.setScript(odd ? script + QLatin1Char('x') : script);
        strip->repaint();
    }
    t.hide();
}
BENCHMARK(BM_KeystrokeWith5000Words)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK(BM_DecodeTenSentences)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LoadRecognizer)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
