#include "prompter/voice_decoder.h"

#include <algorithm>

namespace quorbel {

namespace {

using speech::LoudFrames;

// Sound from before speech was heard that goes into its request: a word's
// soft start comes before the frames that give the speech away.
constexpr std::size_t kLead = std::size_t(0.3 * speech::kSampleRate);
// Loud 10 ms frames in a row that start speech: a click or a knock is shorter.
constexpr int kStartFrames = 5;
// Frames without a loud one that end a request: longer than a breath inside
// a read sentence, so a request holds a sentence and its words their context.
constexpr int kPauseFrames = 60;
constexpr std::size_t kRequestSamples = std::size_t(VoiceDecoder::kRequestSeconds * speech::kSampleRate);
// Sound decoded between two looks at the hypothesis, which happen at the end
// of a feed. A look costs little next to decoding (once per 40 ms or per
// 100 ms measured the same processor time), and a word shows 30 ms sooner
// on average than with looks every 100 ms.
constexpr std::size_t kLookEvery = std::size_t(0.04 * speech::kSampleRate);

} // namespace

struct VoiceDecoder::State {
    speech::Recognizer& recognizer;
    int& request;
    LoudFrames levels;
    std::vector<std::int16_t> partial;  // the start of the next frame
    std::vector<std::int16_t> lead;     // no request open: the last kLead samples
    std::vector<std::int16_t> toDecode; // judged, not yet given to the recogniser
    bool open = false;                  // a request's utterance is being decoded
    int loudRun = 0;
    int quietRun = 0;
    std::size_t requestSamples = 0; // sound given to the open request
    std::size_t sinceLook = 0;
    QString reported; // the open request's last reported text

    State(speech::Recognizer& r, int& number) : recognizer(r), request(number) {}

    void flush()
    {
        recognizer.feedUtterance(toDecode.data(), toDecode.size());
        toDecode.clear();
    }

    void begin()
    {
        recognizer.beginUtterance();
        open = true;
        quietRun = 0;
        requestSamples = sinceLook = 0;
        reported.clear();
    }

    void end(std::vector<Heard>& out)
    {
        flush();
        const auto text = QString::fromStdString(recognizer.endUtterance());
        if (!text.isEmpty())
            out.push_back({text, request, true});
        open = false;
        ++request;
    }

    void look(std::vector<Heard>& out)
    {
        flush();
        sinceLook = 0;
        const auto text = QString::fromStdString(recognizer.hypothesis());
        if (text == reported)
            return;
        reported = text;
        if (!text.isEmpty())
            out.push_back({text, request, false});
    }

    // One frame of LoudFrames::kFrame samples.
    void judge(const std::int16_t* frame, std::vector<Heard>& out)
    {
        const bool loud = levels.loud(frame);
        loudRun = loud ? loudRun + 1 : 0;
        if (!open) {
            lead.insert(lead.end(), frame, frame + LoudFrames::kFrame);
            if (lead.size() > kLead)
                lead.erase(lead.begin(), lead.end() - long(kLead));
            if (loudRun < kStartFrames)
                return;
            begin();
            toDecode.swap(lead);
            lead.clear();
            requestSamples = sinceLook = toDecode.size();
            return;
        }
        toDecode.insert(toDecode.end(), frame, frame + LoudFrames::kFrame);
        requestSamples += LoudFrames::kFrame;
        sinceLook += LoudFrames::kFrame;
        quietRun = loud ? 0 : quietRun + 1;
        if (quietRun >= kPauseFrames) {
            end(out);
        } else if (requestSamples >= kRequestSamples) {
            // Cut in mid-speech: the sound from here on is the next request's.
            end(out);
            begin();
        }
    }
};

std::shared_ptr<speech::Recognizer> VoiceDecoder::loadRecognizer(const QString& script,
                                                                 const std::filesystem::path& modelFolder)
{
    const std::string text = script.toStdString();
    auto recognizer = std::make_shared<speech::Recognizer>(text, modelFolder);
    // A script of names or another language would leave the general model
    // guessing at nearly every word: following it is hopeless.
    std::size_t words = 0, known = 0;
    for (const auto& sentence : speech::scriptSentences(text))
        for (const auto& word : sentence) {
            ++words;
            known += recognizer->knows(word) ? 1 : 0;
        }
    if (known * 2 < words)
        throw ScriptUnknown("the recogniser knows fewer than half of the script's words");
    return recognizer;
}

VoiceDecoder::VoiceDecoder(std::shared_ptr<speech::Recognizer> recognizer)
    : recognizer_(std::move(recognizer))
    , state_(std::make_unique<State>(*recognizer_, request_))
{
}

VoiceDecoder::~VoiceDecoder()
{
    // The recogniser outlives this decoder and is used again.
    if (state_->open)
        recognizer_->endUtterance();
}

std::vector<VoiceDecoder::Heard> VoiceDecoder::feed(const std::int16_t* samples, std::size_t count)
{
    auto& s = *state_;
    std::vector<Heard> out;
    std::size_t used = 0;
    if (!s.partial.empty()) {
        used = std::min(count, LoudFrames::kFrame - s.partial.size());
        s.partial.insert(s.partial.end(), samples, samples + used);
        if (s.partial.size() < LoudFrames::kFrame)
            return out;
        s.judge(s.partial.data(), out);
        s.partial.clear();
    }
    for (; count - used >= LoudFrames::kFrame; used += LoudFrames::kFrame)
        s.judge(samples + used, out);
    s.partial.assign(samples + used, samples + count);
    if (s.open && s.sinceLook >= kLookEvery)
        s.look(out);
    else if (s.open)
        s.flush(); // decoding keeps pace with the sound
    return out;
}

std::vector<VoiceDecoder::Heard> VoiceDecoder::finish()
{
    auto& s = *state_;
    std::vector<Heard> out;
    if (s.open) {
        s.toDecode.insert(s.toDecode.end(), s.partial.begin(), s.partial.end());
        s.end(out);
    }
    s.partial.clear();
    s.lead.clear();
    s.loudRun = 0;
    return out;
}

} // namespace quorbel
