#pragma once
// Live recognition for following a reader: 16 kHz mono sound is decoded as it
// comes, one request (an utterance) at a time, with the script's own language
// model, and every change of the running hypothesis is reported with its
// request's number. A request starts when speech is heard (with the 0.3 s
// before it) and ends at a pause of 0.6 s, or after 50 s of sound, cut there
// with the rest going on into the next one; then its final result is reported
// and the next request begins. Sound without speech is never decoded, so it
// gives no text and costs next to nothing. Not thread-safe: one thread feeds it.

#include "platform/speech/speech_recognizer.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace quorbel {

class VoiceDecoder {
public:
    static constexpr double kRequestSeconds = 50;

    struct Heard {
        QString text;     // the whole hypothesis of the request so far
        int request = 0;  // counts from 1
        bool isFinal = false;
        bool operator==(const Heard&) const = default;
    };

    // Fewer than half of the script's words are in the recogniser's dictionary.
    class ScriptUnknown : public speech::SpeechUnavailable {
    public:
        using SpeechUnavailable::SpeechUnavailable;
    };

    // The recogniser for following `script`: the general US English model
    // mixed with the script's own. Throws speech::SpeechUnavailable when the
    // model cannot be loaded, ScriptUnknown when the script is mostly unknown
    // to it. Slow (a second or two): never on the GUI thread.
    static std::shared_ptr<speech::Recognizer>
    loadRecognizer(const QString& script, const std::filesystem::path& modelFolder = speech::defaultModelFolder());

    explicit VoiceDecoder(std::shared_ptr<speech::Recognizer> recognizer);
    ~VoiceDecoder();
    VoiceDecoder(const VoiceDecoder&) = delete;
    VoiceDecoder& operator=(const VoiceDecoder&) = delete;

    // Decodes the samples; returns, in order, each changed hypothesis (looked
    // at when the feed ends, at most once per 40 ms of sound) and the final
    // result of each request that ended, flagged, even when it repeats the
    // last hypothesis; a request whose final result has no words reports none.
    std::vector<Heard> feed(const std::int16_t* samples, std::size_t count);
    // The sound is over: ends the current request (its final result, as
    // above). Sound fed later starts the next request.
    std::vector<Heard> finish();
    // The request being decoded now, or the next one when none is.
    int request() const { return request_; }

private:
    std::shared_ptr<speech::Recognizer> recognizer_;
    int request_ = 1;
    // Whatever the implementation needs besides.
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace quorbel
