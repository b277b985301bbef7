#include "prompter/prompter_listener.h"

#include "model/quorbel_error.h"
#include "platform/av/av_support.h"
#include "platform/capture/audio_capture.h"
#include "platform/desktop/system_log.h"
#include "prompter/voice_decoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace quorbel {

const QString PrompterListener::kRecognitionUnavailable =
    QStringLiteral("Speech recognition isn't available right now, so the text scrolls at a set speed.");
const QString PrompterListener::kMicrophoneUnheard =
    QStringLiteral("Quorbel couldn't hear the microphone, so the text scrolls at a set speed.");
const QString PrompterListener::kScriptUnknown = QStringLiteral(
    "Quorbel's speech recognition doesn't know enough of this script's words, so the text scrolls at a set speed.");

namespace {

namespace fs = std::filesystem;

// A recogniser decodes one stream at a time, and the thread of a stopped
// start may still be finishing with it when the next start's thread begins.
struct Loaded {
    std::shared_ptr<speech::Recognizer> recognizer;
    std::timed_mutex inUse;
};
using LoadedPtr = std::shared_ptr<Loaded>;

// Sound waiting for the recogniser (while it loads, or when decoding falls
// behind) is bounded; the reader's latest words matter, older ones are dropped.
constexpr std::size_t kQueuedSamples = 10 * speech::kSampleRate;
// At most this much is decoded between looks at the queue, so a backlog still
// yields running hypotheses and a stop is noticed soon.
constexpr std::size_t kPieceSamples = speech::kSampleRate / 4;

class MicrophoneSource final : public SoundSource {
public:
    void open(const std::optional<std::string>& micID, Samples samples, std::function<void()> ended) override
    {
        // A microphone unplugged since it was chosen is no reason not to
        // listen: the server's default source hears the reader instead.
        std::string name;
        if (micID) {
            const auto server = capture::queryAudioServer();
            if (std::any_of(server.sources.begin(), server.sources.end(),
                            [&](const capture::AudioSourceInfo& s) { return s.id == *micID; }))
                name = *micID;
        }
        capture_.start(
            name, [samples = std::move(samples)](const float* s, int frames, double) { samples(s, frames); },
            std::move(ended));
    }
    void close() override { capture_.stop(); }

private:
    capture::AudioCapture capture_;
};

bool modelInstalled(const fs::path& folder)
{
    std::error_code error;
    for (const char* name : {"en-us", "en-us.lm.bin", "cmudict-en-us.dict"})
        if (!fs::exists(folder / name, error))
            return false;
    return true;
}

// 48 kHz stereo floats to the recogniser's 16 kHz mono.
av::SwrPtr makeResampler()
{
    AVChannelLayout stereo {}, mono {};
    av_channel_layout_default(&stereo, capture::kAudioChannels);
    av_channel_layout_default(&mono, 1);
    SwrContext* raw = nullptr;
    const int made = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_S16, speech::kSampleRate, &stereo,
                                         AV_SAMPLE_FMT_FLT, capture::kAudioRate, 0, nullptr);
    av::SwrPtr resampler(raw);
    // The mean of the two sides: a microphone the server gives on both keeps
    // its level, and nothing clips.
    const double half[] = {0.5, 0.5};
    if (made < 0 || swr_set_matrix(resampler.get(), half, 2) < 0 || swr_init(resampler.get()) < 0)
        return nullptr;
    return resampler;
}

bool loadFailed(const std::shared_future<LoadedPtr>& load)
{
    if (load.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    try {
        load.get();
        return false;
    } catch (...) {
        return true;
    }
}

} // namespace

std::unique_ptr<SoundSource> microphoneSource()
{
    return std::make_unique<MicrophoneSource>();
}

// One start: the sound the source's thread queues and the decoding thread
// takes, and the recogniser it waits for.
struct ListenSession {
    int generation = 0;
    QString script;
    fs::path modelFolder;
    std::shared_future<LoadedPtr> recognizer;
    // Set when this start is the one that loads the recogniser.
    std::optional<std::promise<LoadedPtr>> load;

    // The source's thread only.
    av::SwrPtr resampler;
    std::vector<std::int16_t> converted;

    std::mutex lock;
    std::condition_variable_any arrived;
    std::deque<std::int16_t> queue; // under lock
    std::atomic<bool> done {false};  // the decoding thread has returned

    void hear(const float* samples, int frames)
    {
        const int room = swr_get_out_samples(resampler.get(), frames);
        if (room <= 0)
            return;
        converted.resize(std::size_t(room));
        auto* out = reinterpret_cast<std::uint8_t*>(converted.data());
        const auto* in = reinterpret_cast<const std::uint8_t*>(samples);
        const int made = swr_convert(resampler.get(), &out, room, &in, frames);
        if (made <= 0)
            return;
        {
            std::lock_guard guard(lock);
            queue.insert(queue.end(), converted.begin(), converted.begin() + made);
            if (queue.size() > kQueuedSamples)
                queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(queue.size() - kQueuedSamples));
        }
        arrived.notify_one();
    }
};

struct PrompterListener::Impl {
    PrompterListener* owner;
    std::unique_ptr<SoundSource> source;
    fs::path modelFolder;

    // Everything below is the GUI thread's.
    bool active = false;
    bool listening = false;
    bool sourceOpen = false;
    // Counts starts; whatever a thread or the source posts carries the number
    // of its start, and only the current start's posts count.
    int generation = 0;
    // The lowest request whose results still count: the highest one heard,
    // or the one after it once its final result came.
    int request = 0;

    // The recogniser of `keptScript`, loaded or loading, kept across starts.
    QString keptScript;
    std::shared_future<LoadedPtr> kept;

    struct Decoding {
        std::shared_ptr<ListenSession> session;
        std::jthread thread;
    };
    std::optional<Decoding> current;
    // Threads of ended starts: one may still be loading a recogniser, which
    // cannot be interrupted.
    std::vector<Decoding> retired;

    Impl(PrompterListener* owner, std::unique_ptr<SoundSource> source, fs::path modelFolder)
        : owner(owner), source(std::move(source)), modelFolder(std::move(modelFolder))
    {
    }

    template <class F>
    void post(F call)
    {
        QMetaObject::invokeMethod(owner, std::move(call), Qt::QueuedConnection);
    }

    void postProblem(int start, const QString& sentence)
    {
        post([this, start, sentence] { problem(start, sentence); });
    }

    void start(const std::optional<std::string>& micID, const QString& script)
    {
        if (active)
            return;
        active = true;
        const int start = ++generation;
        request = 0;
        reap();
        if (!modelInstalled(modelFolder)) {
            desktop::systemLog("Teleprompter: no speech model in " + modelFolder.string());
            postProblem(start, kRecognitionUnavailable);
            return;
        }
        auto session = std::make_shared<ListenSession>();
        session->generation = start;
        session->script = script;
        session->modelFolder = modelFolder;
        session->resampler = makeResampler();
        if (!session->resampler) {
            desktop::systemLog("Teleprompter: the sound converter could not be made");
            postProblem(start, kMicrophoneUnheard);
            return;
        }
        // The microphone first: what the reader says while the recogniser
        // loads waits in the queue.
        try {
            source->open(
                micID, [session](const float* samples, int frames) { session->hear(samples, frames); },
                [this, start] { post([this, start] { problem(start, kMicrophoneUnheard); }); });
        } catch (const std::exception& error) {
            desktop::systemLog(std::string("Teleprompter: couldn't open the microphone: ") + error.what());
            postProblem(start, kMicrophoneUnheard);
            return;
        }
        sourceOpen = true;
        if (!kept.valid() || keptScript != script || loadFailed(kept)) {
            std::promise<LoadedPtr> load;
            kept = load.get_future().share();
            keptScript = script;
            session->load.emplace(std::move(load));
        }
        session->recognizer = kept;
        current = Decoding {session, std::jthread([this, session](std::stop_token stop) { decode(stop, *session); })};
    }

    // The decoding thread.
    void decode(std::stop_token stop, ListenSession& session)
    {
        struct Done {
            ListenSession& session;
            ~Done() { session.done = true; }
        } done {session};
        const int start = session.generation;
        try {
            // A load once begun runs to its end even when the start is
            // stopped: a restart for the same script picks it up.
            if (session.load) {
                try {
                    auto loaded = std::make_shared<Loaded>();
                    loaded->recognizer = VoiceDecoder::loadRecognizer(session.script, session.modelFolder);
                    session.load->set_value(std::move(loaded));
                } catch (...) {
                    session.load->set_exception(std::current_exception());
                }
            }
            while (session.recognizer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
                if (stop.stop_requested())
                    return;
            const LoadedPtr loaded = session.recognizer.get();
            std::unique_lock use(loaded->inUse, std::defer_lock);
            while (!use.try_lock_for(std::chrono::milliseconds(20)))
                if (stop.stop_requested())
                    return;
            if (stop.stop_requested())
                return;
            VoiceDecoder decoder(loaded->recognizer);
            post([this, start] { began(start); });
            std::vector<std::int16_t> piece;
            for (;;) {
                {
                    std::unique_lock guard(session.lock);
                    session.arrived.wait(guard, stop, [&] { return !session.queue.empty(); });
                    if (stop.stop_requested())
                        return;
                    const auto count = std::ptrdiff_t(std::min(session.queue.size(), kPieceSamples));
                    piece.assign(session.queue.begin(), session.queue.begin() + count);
                    session.queue.erase(session.queue.begin(), session.queue.begin() + count);
                }
                for (auto& heard : decoder.feed(piece.data(), piece.size()))
                    post([this, start, heard = std::move(heard)] { this->heard(start, heard); });
            }
        } catch (const VoiceDecoder::ScriptUnknown& error) {
            desktop::systemLog(std::string("Teleprompter: can't follow this script: ") + error.what());
            postProblem(start, kScriptUnknown);
        } catch (const std::exception& error) {
            desktop::systemLog(std::string("Teleprompter: speech recognition failed: ") + error.what());
            postProblem(start, kRecognitionUnavailable);
        } catch (...) {
            desktop::systemLog("Teleprompter: speech recognition failed");
            postProblem(start, kRecognitionUnavailable);
        }
    }

    // The GUI thread's side of what the threads post.
    bool counts(int start) const { return active && start == generation; }

    void began(int start)
    {
        if (counts(start))
            setListening(true);
    }

    void heard(int start, const VoiceDecoder::Heard& heard)
    {
        if (!counts(start) || heard.request < request)
            return;
        request = heard.isFinal ? heard.request + 1 : heard.request;
        if (!heard.text.isEmpty() && owner->onHeard)
            owner->onHeard(heard.text);
    }

    void problem(int start, const QString& sentence)
    {
        if (!counts(start))
            return;
        end();
        if (owner->onProblem)
            owner->onProblem(sentence);
    }

    void end()
    {
        active = false;
        if (sourceOpen) {
            source->close();
            sourceOpen = false;
        }
        if (current) {
            current->thread.request_stop();
            retired.push_back(std::move(*current));
            current.reset();
        }
        reap();
        setListening(false);
    }

    void reap()
    {
        std::erase_if(retired, [](const Decoding& d) { return d.session->done.load(); });
    }

    void setListening(bool on)
    {
        if (listening == on)
            return;
        listening = on;
        emit owner->listeningChanged();
    }
};

PrompterListener::PrompterListener(std::unique_ptr<SoundSource> source, std::filesystem::path modelFolder,
                                   QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>(this, std::move(source), std::move(modelFolder)))
{
}

PrompterListener::~PrompterListener()
{
    impl_->active = false;
    if (impl_->sourceOpen)
        impl_->source->close();
    impl_->current.reset();
    impl_->retired.clear();
}

void PrompterListener::start(const std::optional<std::string>& micID, const QString& script)
{
    impl_->start(micID, script);
}

void PrompterListener::stop()
{
    if (impl_->active)
        impl_->end();
}

void PrompterListener::release()
{
    impl_->kept = {};
    impl_->keptScript.clear();
}

bool PrompterListener::isActive() const
{
    return impl_->active;
}

bool PrompterListener::isListening() const
{
    return impl_->listening;
}

void PrompterListener::postHeard(const QString& text, int request, bool isFinal)
{
    const int start = impl_->generation;
    impl_->post([this, start, heard = VoiceDecoder::Heard {text, request, isFinal}] { impl_->heard(start, heard); });
}

} // namespace quorbel
