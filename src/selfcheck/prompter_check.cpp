#include "selfcheck/prompter_check.h"

#include "model/transcript.h"
#include "platform/av/asset.h"
#include "platform/av/audio_reader.h"
#include "prompter/script_matcher.h"
#include "prompter/voice_decoder.h"
#include "selfcheck/bench_output.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

namespace quorbel::Bench {

namespace {

constexpr const char* kSampleScript
    = "Hello and welcome. Today I'll show you how Quorbel records your screen and camera together.";
constexpr const char* kSyntheticHeard[] = {
    "hello and",
    "hello and welcome today",
    "hello and welcome today I'll show you how",
    "um so",
    "how we cord your screen",
    "how we cord your screen and camera together",
};
constexpr const char* kUnsaid = "This sentence is in the script but I never say it out loud at all.";
constexpr std::size_t kFewestWords = 21;
constexpr int kBuffer = 688; // 43 ms, as a microphone hands sound over

// What the take stage has seen so far; touched on the main thread only.
struct Progress {
    ScriptMatcher matcher;
    int last = -1;
    int results = 0;
    int backwards = 0;
};

std::string wordAt(const ScriptMatcher& matcher, int position)
{
    return position < 0 ? "-" : matcher.words[std::size_t(position)].toStdString();
}

// Runs `work` on the main thread after what was handed over before it.
void onMain(std::function<void()> work)
{
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    else
        work(); // no event loop to hand it to: the caller's thread is the only one
}

void hear(Progress& p, const QString& text)
{
    ++p.results;
    if (!p.matcher.hear(text))
        return;
    const int position = p.matcher.position;
    const int count = int(p.matcher.words.size());
    if (position < p.last)
        ++p.backwards;
    if (position / 10 != p.last / 10 || position >= count - 3)
        say("promptercheck: heard " + std::to_string(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size())
            + " words -> script word " + std::to_string(position) + " \"" + wordAt(p.matcher, position) + "\"");
    p.last = position;
}

// The sound of the take's first audio track as 16 kHz mono, piece by piece.
void recognise(const std::filesystem::path& audio, const QString& script,
               const std::function<void(const VoiceDecoder::Heard&)>& heard)
{
    const auto asset = av::Asset::open(audio);
    const auto tracks = asset->tracks(av::MediaKind::audio);
    if (tracks.empty())
        throw av::MediaError("\"" + audio.filename().string() + "\" has no sound.");
    av::AudioTrackReader reader(tracks.front(), av::AudioTrackReader::Options {speech::kSampleRate, 1});
    VoiceDecoder decoder(VoiceDecoder::loadRecognizer(script));
    const double seconds = av::secondsFromTicks(asset->duration().duration);
    const auto total = std::int64_t(std::lround(std::max(seconds, 0.0) * speech::kSampleRate));
    std::vector<float> piece(kBuffer);
    std::vector<std::int16_t> samples(kBuffer);
    for (std::int64_t at = 0; at < total; at += kBuffer) {
        const int n = int(std::min<std::int64_t>(kBuffer, total - at));
        reader.read(at, n, piece.data());
        std::transform(piece.begin(), piece.begin() + n, samples.begin(), [](float s) {
            return std::int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
        });
        for (const auto& h : decoder.feed(samples.data(), std::size_t(n)))
            heard(h);
    }
    for (const auto& h : decoder.finish())
        heard(h);
}

} // namespace

void prompterCheck(const Recording& take, const Completion& done)
{
    ScriptMatcher sample(QString::fromUtf8(kSampleScript));
    for (const char* text : kSyntheticHeard) {
        sample.hear(QString::fromUtf8(text));
        say(std::string("promptercheck: synthetic \"") + text + "\" -> word " + std::to_string(sample.position) + " ("
            + wordAt(sample, sample.position) + ")");
    }

    std::vector<std::string> texts;
    if (const auto transcript = Transcript::read(take.folder))
        for (const auto& word : transcript->words)
            texts.push_back(word.text);
    if (texts.size() < kFewestWords) {
        say("promptercheck: no transcript");
        done();
        return;
    }
    const std::size_t half = texts.size() / 2;
    texts.insert(texts.begin() + long(half), kUnsaid);
    std::string script;
    for (const auto& text : texts)
        script += (script.empty() ? "" : " ") + text;

    auto progress = std::make_shared<Progress>();
    progress->matcher = ScriptMatcher(QString::fromStdString(script));
    say("promptercheck: script has " + std::to_string(progress->matcher.words.size())
        + " words; the unsaid sentence starts at word " + std::to_string(half));

    const auto clean = take.folder / "mic-clean.m4a";
    std::error_code ec;
    const auto audio = std::filesystem::exists(clean, ec) ? clean : take.folder / "capture.mov";
    // Recognition runs at full speed on a thread of its own; every text and
    // the end are handed to the main thread in the order they came.
    std::thread([progress, audio, script = QString::fromStdString(script), done] {
        std::optional<std::string> failure;
        try {
            recognise(audio, script, [progress](const VoiceDecoder::Heard& h) {
                onMain([progress, text = h.text] { hear(*progress, text); });
            });
        } catch (const std::exception& error) {
            failure = describe(error);
        } catch (...) {
            failure = "an unexpected error";
        }
        onMain([progress, failure, done] {
            if (failure)
                reportFailure("promptercheck", *failure);
            say("promptercheck: " + std::to_string(progress->results) + " partial results, ended at word "
                + std::to_string(progress->matcher.position) + " of "
                + std::to_string(int(progress->matcher.words.size()) - 1) + ", went backwards "
                + std::to_string(progress->backwards) + " times");
            done();
        });
    }).detach();
}

} // namespace quorbel::Bench
