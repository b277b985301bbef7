// The teleprompter's listener from Play to listening: the time from start()
// to listeningChanged with isListening() true, cold (the recogniser loads for
// the script) and warm (the one kept from the last start for the same script),
// on a made-up microphone that stays silent (the listener's own share) and on
// the sound server's default microphone (with opening it; skipped when no
// server answers), and the process's peak memory. Run one filter at a time
// (--benchmark_filter=…) to see each one's memory.

#include "prompter/prompter_listener.h"
#include "support/speech_samples.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

namespace {

using namespace quorbel;

class SilentSource : public SoundSource {
public:
    void open(const std::optional<std::string>&, Samples, std::function<void()>) override {}
    void close() override {}
};

double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

const QString& script()
{
    static const QString text = QString::fromStdString(testing::clipsScript());
    return text;
}

// Seconds from start() until the listener listens.
double startUntilListening(PrompterListener& listener)
{
    QEventLoop loop;
    const auto connection = QObject::connect(&listener, &PrompterListener::listeningChanged, &loop, [&] {
        if (listener.isListening())
            loop.quit();
    });
    listener.onProblem = [&](const QString&) { loop.quit(); };
    const auto began = std::chrono::steady_clock::now();
    listener.start(std::nullopt, script());
    if (!listener.isListening())
        loop.exec();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    QObject::disconnect(connection);
    listener.onProblem = nullptr;
    return took.count();
}

std::unique_ptr<SoundSource> source(const benchmark::State& state)
{
    if (state.range(0) == 0)
        return std::make_unique<SilentSource>();
    return microphoneSource();
}

void BM_PlayToListeningCold(benchmark::State& state)
{
    for (auto _ : state) {
        PrompterListener listener(source(state));
        const double took = startUntilListening(listener);
        if (!listener.isListening()) {
            state.SkipWithError("the listener didn't start (no sound server?)");
            return;
        }
        state.SetIterationTime(took);
        listener.stop();
    }
    state.counters["peak_MB"] = peakMegabytes();
}
// 0: the silent made-up microphone; 1: the server's default microphone.
BENCHMARK(BM_PlayToListeningCold)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlayToListeningWarm(benchmark::State& state)
{
    PrompterListener listener(source(state));
    startUntilListening(listener);
    if (!listener.isListening()) {
        state.SkipWithError("the listener didn't start (no sound server?)");
        return;
    }
    listener.stop();
    for (auto _ : state) {
        state.SetIterationTime(startUntilListening(listener));
        listener.stop();
    }
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_PlayToListeningWarm)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
