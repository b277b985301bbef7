// The teleprompter's live decoding: the ten LibriVox sentences (the five
// clips of pocketsphinx-testdata twice, 1 s apart) fed through VoiceDecoder
// in 43 ms buffers at full speed with the clips' own script. Reported: the
// processor time as a share of the sound's length (what following a reader
// costs at real time), and how late each word first shows in a hypothesis:
// the sound fed after the word's end (its end as recognising the sentence
// whole places it) plus the time the feed that showed it took.

#include "prompter/voice_decoder.h"
#include "support/speech_samples.h"

#include "process_cpu.h"

#include <QStringList>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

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
    std::vector<Placement> layout;
    double at = 1;
    for (int round = 0; round < 2; ++round)
        for (const auto& clip : speechClips()) {
            layout.push_back({clip, at});
            at = layout.back().end() + 1;
        }
    const auto samples = layoutSamples(at, layout);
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

} // namespace

BENCHMARK(BM_DecodeTenSentences)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LoadRecognizer)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
