#pragma once
// The microphone as a running transcription for following the reader. The
// sound source's callback only converts to 16 kHz mono and queues; a decoding
// thread runs the VoiceDecoder and posts each changed hypothesis to the GUI
// thread with its request's number, where results of ended requests are
// dropped. The recogniser loads off the GUI thread while the microphone is
// already open (up to 10 s of sound waits in the queue) and is kept for an
// unchanged script until release(). When listening cannot run, one sentence
// says why, and the teleprompter scrolls at its set speed instead.

#include "platform/speech/speech_recognizer.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorbel {

// What the listener hears: a microphone, or a test's sound.
class SoundSource {
public:
    // 48 kHz stereo interleaved floats, called on the source's own thread.
    using Samples = std::function<void(const float* samples, int frames)>;
    virtual ~SoundSource() = default;
    // Opens `micID` (none, or one that no longer exists: the default input).
    // `ended` is called (on any thread) when the stream stops by itself.
    // Throws QuorbelError when no sound server or source answers.
    virtual void open(const std::optional<std::string>& micID, Samples samples, std::function<void()> ended) = 0;
    // Closes it; no callback runs once this returns.
    virtual void close() = 0;
};

// The microphone on the sound server (capture::AudioCapture).
std::unique_ptr<SoundSource> microphoneSource();

class PrompterListener : public QObject {
    Q_OBJECT
public:
    static const QString kRecognitionUnavailable; // "Speech recognition isn't available right now, …"
    static const QString kMicrophoneUnheard;      // "Quorbel couldn't hear the microphone, …"
    static const QString kScriptUnknown;          // "Quorbel's speech recognition doesn't know enough …"

    explicit PrompterListener(std::unique_ptr<SoundSource> source = microphoneSource(),
                              std::filesystem::path modelFolder = speech::defaultModelFolder(),
                              QObject* parent = nullptr);
    ~PrompterListener() override;

    // Each hypothesis of the current request, on the GUI thread.
    std::function<void(const QString&)> onHeard;
    // Why listening cannot run (one of the sentences above), on the GUI thread;
    // the listener is then inactive.
    std::function<void(const QString&)> onProblem;

    // Starts listening to `micID` for `script`; returns at once. Nothing
    // when already active.
    void start(const std::optional<std::string>& micID, const QString& script);
    // Stops listening, or cancels a start still loading, quietly.
    void stop();
    // Forgets the kept recogniser (the strip was put away).
    void release();

    // From start() until stop() or a problem: a start still loading, or
    // listening.
    bool isActive() const;
    // The recogniser runs on the microphone's sound.
    bool isListening() const;

signals:
    void listeningChanged();

protected:
    // Hands one hypothesis to the GUI thread as the decoding thread of the
    // current start does, through the same checks; for tests of which
    // results get through.
    void postHeard(const QString& text, int request, bool isFinal);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quorbel
