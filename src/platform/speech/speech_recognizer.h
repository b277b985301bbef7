#pragma once
// Speech recognition of 16 kHz mono audio with pocketsphinx and its US English
// model. One decoder is set up here for every use (file transcription and the
// teleprompter's live following), so the settings below are made in one place.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ps_decoder_s;

namespace quorbel::speech {

constexpr int kSampleRate = 16000;

// One recognised word, times in seconds from the first sample handed over.
struct RecognizedWord {
    std::string text;
    double start = 0;
    double duration = 0;
    bool operator==(const RecognizedWord&) const = default;
};

// A stretch of the audio decoded as one utterance, in seconds.
struct Utterance {
    double start = 0;
    double end = 0;
    bool operator==(const Utterance&) const = default;
};

// The installed model (Debian's pocketsphinx-en-us).
std::filesystem::path defaultModelFolder();

// Where speech lies: 10 ms frames louder than the 10th-percentile level + 12 dB
// are speech; a pause of 0.4 s or more ends an utterance; each keeps 0.25 s of
// margin on both sides (within the audio). Silent or steady audio (noise
// without louder stretches) has no utterance.
std::vector<Utterance> utterances(const std::vector<std::int16_t>& samples);

// The recogniser's token as a word: the alternative-pronunciation suffix
// "(2)" dropped; silence, noise and sentence markers give nothing.
std::optional<std::string> wordOfToken(const std::string& token);

// Language-model text of a script: sentences at ".", "?", "!" and line ends,
// each a list of its words lower-cased (letters, digits and apostrophes kept).
std::vector<std::vector<std::string>> scriptSentences(const std::string& script);

// A back-off trigram model of the sentences in ARPA text (absolute
// discounting), over the given words only.
std::string arpaModel(const std::vector<std::vector<std::string>>& sentences);

class Recognizer {
public:
    // Loads the model from `modelFolder` ("en-us", "en-us.lm.bin",
    // "cmudict-en-us.dict"). With a script that holds words of the dictionary,
    // a trigram model of the script is mixed half and half with the general
    // one (never used alone: an unrelated take would come out as script words).
    // Throws SpeechUnavailable when the model cannot be loaded.
    explicit Recognizer(const std::optional<std::string>& script = std::nullopt,
                        const std::filesystem::path& modelFolder = defaultModelFolder());
    ~Recognizer();
    Recognizer(const Recognizer&) = delete;
    Recognizer& operator=(const Recognizer&) = delete;

    // The words of 16 kHz mono audio, in spoken order: the audio is cut into
    // utterances at pauses and each is decoded whole.
    std::vector<RecognizedWord> recognize(const std::vector<std::int16_t>& samples);

    // Live decoding, one utterance at a time, for sound that arrives as it is
    // spoken (not while recognize() runs, nor it while an utterance is open).
    // Starts an utterance; one still open is ended first and its words lost.
    void beginUtterance();
    // Decodes more 16 kHz mono samples of the open utterance.
    void feedUtterance(const std::int16_t* samples, std::size_t count);
    // The words of the open utterance so far, joined by single spaces ("" when
    // none): the best path to the last frame decoded, so a later word may
    // still replace an earlier one.
    std::string hypothesis() const;
    // Ends the open utterance: its final words (as recognize() would give
    // them for the same sound), joined by single spaces; "" when none was open.
    std::string endUtterance();
    bool inUtterance() const { return inUtterance_; }

    // True when the script's own model is in use.
    bool usesScript() const { return usesScript_; }
    // True when the dictionary knows the word (lower case).
    bool knows(const std::string& word) const;

private:
    std::vector<RecognizedWord> decode(const std::int16_t* samples, std::size_t count, double offset);
    // The words of the utterance just ended.
    std::vector<RecognizedWord> endedWords(double offset) const;

    ps_decoder_s* decoder_ = nullptr;
    bool usesScript_ = false;
    bool inUtterance_ = false;
};

// Speech and pauses in sound as it arrives, judged the way utterances()
// judges a whole recording: a 10 ms frame is loud when it is more than 12 dB
// above the 10th-percentile level of the frames of the last 10 s. (The
// recogniser's own voice detector only works when it also drops the silent
// frames, which the decoder must keep.)
class LoudFrames {
public:
    static constexpr std::size_t kFrame = kSampleRate / 100;
    // Judges the next frame of kFrame samples.
    bool loud(const std::int16_t* frame);

private:
    std::vector<double> levels_; // the last 10 s, a ring
    std::size_t next_ = 0;
    std::vector<double> sorted_;
};

class SpeechUnavailable : public std::exception {
public:
    explicit SpeechUnavailable(std::string detail) : detail_(std::move(detail)) {}
    const char* what() const noexcept override { return detail_.c_str(); }

private:
    std::string detail_;
};

} // namespace quorbel::speech
