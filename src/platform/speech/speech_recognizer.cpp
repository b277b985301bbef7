#include "platform/speech/speech_recognizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unistd.h>

#include <QChar>
#include <QString>
#include <QTemporaryDir>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

namespace quorbel::speech {

namespace {

constexpr int kFrame = kSampleRate / 100; // 10 ms
constexpr double kAboveQuiet = 12;        // dB over the 10th-percentile level
constexpr double kPauseEnds = 0.4;        // s
constexpr double kMargin = 0.25;          // s
constexpr double kDiscount = 0.5;         // absolute discount of the script model
constexpr float kScriptWeight = 0.5f;
constexpr const char* kScriptSearch = "script";
// Beams of the script's search only: the mix keeps many more phone and
// word-end candidates alive than the general model, and these narrower ones
// measured the same errors on read speech, with a matching script and an
// unrelated one, in about a sixth less time.
constexpr double kScriptPhoneBeam = 1e-40;    // general: 1e-48
constexpr double kScriptLastPhoneBeam = 1e-35; // general: 1e-40

// The library's own log goes nowhere: its lines are not ours and it writes
// hundreds of them per model load.
void silenceLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

double frameLevel(const std::int16_t* s, int n)
{
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += double(s[i]) * double(s[i]);
    // A floor keeps digital silence a number: it is then the quiet level itself.
    return 10 * std::log10(sum / std::max(n, 1) + 1e-3);
}

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('\'');
}

std::string arpaLog(double p)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6f", std::log10(std::max(p, 1e-99)));
    return buffer;
}

} // namespace

std::filesystem::path defaultModelFolder()
{
    return "/usr/share/pocketsphinx/model/en-us";
}

std::vector<Utterance> utterances(const std::vector<std::int16_t>& samples)
{
    const size_t frames = samples.size() / kFrame;
    if (frames == 0)
        return {};
    std::vector<double> levels(frames);
    for (size_t i = 0; i < frames; ++i)
        levels[i] = frameLevel(samples.data() + i * kFrame, kFrame);
    std::vector<double> sorted = levels;
    std::nth_element(sorted.begin(), sorted.begin() + long(frames / 10), sorted.end());
    const double threshold = sorted[frames / 10] + kAboveQuiet;

    const double total = double(samples.size()) / kSampleRate;
    const size_t pauseFrames = size_t(std::lround(kPauseEnds * 100));
    std::vector<Utterance> out;
    std::optional<size_t> first; // first loud frame of the open utterance
    size_t last = 0;             // last loud frame of it
    auto close = [&] {
        const double start = std::max(0.0, double(*first) / 100 - kMargin);
        const double end = std::min(total, double(last + 1) / 100 + kMargin);
        if (!out.empty() && start <= out.back().end)
            out.back().end = end; // margins that meet make one utterance
        else
            out.push_back({start, end});
        first.reset();
    };
    for (size_t i = 0; i < frames; ++i) {
        if (levels[i] <= threshold)
            continue;
        if (first && i - last > pauseFrames)
            close();
        if (!first)
            first = i;
        last = i;
    }
    if (first)
        close();
    return out;
}

bool LoudFrames::loud(const std::int16_t* frame)
{
    constexpr std::size_t kHistory = 10 * 100;
    const double level = frameLevel(frame, int(kFrame));
    if (levels_.size() < kHistory)
        levels_.push_back(level);
    else
        levels_[next_] = level;
    next_ = (next_ + 1) % kHistory;
    sorted_ = levels_;
    const auto tenth = sorted_.begin() + long(sorted_.size() / 10);
    std::nth_element(sorted_.begin(), tenth, sorted_.end());
    return level > *tenth + kAboveQuiet;
}

std::optional<std::string> wordOfToken(const std::string& token)
{
    if (token.empty() || token.front() == '<' || token.front() == '[')
        return std::nullopt; // <s>, </s>, <sil>, [NOISE], [SPEECH]
    std::string word = token;
    if (const auto paren = word.find('('); paren != std::string::npos && word.back() == ')')
        word.erase(paren);
    if (word.empty())
        return std::nullopt;
    return word;
}

std::vector<std::vector<std::string>> scriptSentences(const std::string& script)
{
    std::vector<std::vector<std::string>> sentences;
    std::vector<std::string> current;
    QString word;
    auto endWord = [&] {
        if (!word.isEmpty())
            current.push_back(word.toLower().toStdString());
        word.clear();
    };
    auto endSentence = [&] {
        endWord();
        if (!current.empty())
            sentences.push_back(std::move(current));
        current.clear();
    };
    for (const QChar c : QString::fromStdString(script)) {
        if (c == QLatin1Char('.') || c == QLatin1Char('?') || c == QLatin1Char('!') || c == QLatin1Char('\n')
            || c == QLatin1Char('\r'))
            endSentence();
        else if (isWordCharacter(c))
            word += c;
        else
            endWord();
    }
    endSentence();
    return sentences;
}

std::string arpaModel(const std::vector<std::vector<std::string>>& sentences)
{
    using Key = std::vector<std::string>;
    std::map<Key, double> counts[3];   // n-gram counts, n = 1…3
    std::map<Key, double> asHistory[2]; // count of an n-gram followed by a word
    std::map<Key, double> followers[2]; // distinct words after an n-gram
    for (const auto& sentence : sentences) {
        Key s {"<s>"};
        s.insert(s.end(), sentence.begin(), sentence.end());
        s.push_back("</s>");
        for (size_t i = 0; i < s.size(); ++i)
            for (size_t n = 1; n <= 3 && i + n <= s.size(); ++n) {
                const Key gram(s.begin() + long(i), s.begin() + long(i + n));
                if (n == 1 && gram[0] == "<s>")
                    continue; // never predicted
                if (++counts[n - 1][gram] == 1 && n > 1)
                    followers[n - 2][Key(gram.begin(), gram.end() - 1)] += 1;
                if (n > 1)
                    asHistory[n - 2][Key(gram.begin(), gram.end() - 1)] += 1;
            }
    }
    // Unigrams: add-one over the script's words and "</s>". No "<UNK>": a word
    // the script lacks must get no script mass at all (in the mix it then
    // keeps half its general probability); an unknown-word probability would
    // lift every word of the dictionary and undo the search's pruning.
    double tokens = 0;
    for (const auto& [gram, c] : counts[0])
        tokens += c;
    const double types = double(counts[0].size());
    std::map<Key, double> p1;
    for (const auto& [gram, c] : counts[0])
        p1[gram] = (c + 1) / (tokens + types);

    std::map<Key, double> p2; // stored bigram probabilities
    for (const auto& [gram, c] : counts[1])
        p2[gram] = (c - kDiscount) / asHistory[0][Key {gram[0]}];
    std::map<Key, double> p3;
    for (const auto& [gram, c] : counts[2])
        p3[gram] = (c - kDiscount) / asHistory[1][Key {gram[0], gram[1]}];

    // Back-off weights: the discounted mass spread over the lower order's
    // probabilities of the words not seen after the history.
    auto backoff = [&](int order, const Key& history) -> std::optional<double> {
        const auto h = asHistory[order].find(history);
        if (h == asHistory[order].end())
            return std::nullopt;
        const double left = kDiscount * followers[order][history] / h->second;
        double seenLower = 0;
        const auto& stored = order == 0 ? p2 : p3;
        for (auto it = stored.lower_bound(history); it != stored.end(); ++it) {
            if (!std::equal(history.begin(), history.end(), it->first.begin()))
                break;
            if (order == 0)
                seenLower += p1.count({it->first.back()}) ? p1[{it->first.back()}] : 0;
            else
                seenLower += p2[{it->first[1], it->first[2]}];
        }
        return left / std::max(1 - seenLower, 1e-6);
    };

    std::ostringstream out;
    out << "\\data\\\nngram 1=" << p1.size() + 1 << "\nngram 2=" << p2.size() << "\nngram 3=" << p3.size()
        << "\n\n\\1-grams:\n";
    out << "-99.000000 <s> " << arpaLog(backoff(0, {"<s>"}).value_or(1)) << "\n";
    for (const auto& [gram, p] : p1) {
        out << arpaLog(p) << ' ' << gram[0];
        if (const auto w = backoff(0, gram))
            out << ' ' << arpaLog(*w);
        out << '\n';
    }
    out << "\n\\2-grams:\n";
    for (const auto& [gram, p] : p2) {
        out << arpaLog(p) << ' ' << gram[0] << ' ' << gram[1];
        if (const auto w = backoff(1, gram))
            out << ' ' << arpaLog(*w);
        out << '\n';
    }
    out << "\n\\3-grams:\n";
    for (const auto& [gram, p] : p3)
        out << arpaLog(p) << ' ' << gram[0] << ' ' << gram[1] << ' ' << gram[2] << '\n';
    out << "\n\\end\\\n";
    return out.str();
}

Recognizer::Recognizer(const std::optional<std::string>& script, const std::filesystem::path& modelFolder)
{
    silenceLibraryLog();
    const auto hmm = (modelFolder / "en-us").string();
    const auto lm = (modelFolder / "en-us.lm.bin").string();
    const auto dict = (modelFolder / "cmudict-en-us.dict").string();
    // Silence is kept (the default drops silent frames and every later word
    // comes out early); decoding in one pass with a narrower search measured
    // fewer errors on read speech than the defaults, and faster.
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict",
                                   dict.c_str(), "-remove_silence", "no", "-fwdflat", "no", "-maxhmmpf", "5000",
                                   "-topn", "8", "-dither", "yes", "-logfn", "/dev/null", nullptr);
    if (!config)
        throw SpeechUnavailable("the recogniser's settings were refused");
    if (!std::filesystem::exists(hmm) || !std::filesystem::exists(lm) || !std::filesystem::exists(dict)) {
        cmd_ln_free_r(config);
        throw SpeechUnavailable("no speech model at " + modelFolder.string());
    }
    decoder_ = ps_init(config);
    cmd_ln_free_r(config); // the decoder holds its own reference
    if (!decoder_)
        throw SpeechUnavailable("the speech model could not be loaded");

    if (!script)
        return;
    auto sentences = scriptSentences(*script);
    for (auto& sentence : sentences)
        std::erase_if(sentence, [&](const std::string& w) { return !knows(w); });
    std::erase_if(sentences, [](const auto& s) { return s.empty(); });
    if (sentences.empty())
        return;
    QTemporaryDir folder;
    if (!folder.isValid())
        return; // recognition goes on without the script
    const auto path = std::filesystem::path(folder.path().toStdString()) / "script.arpa";
    {
        std::ofstream file(path);
        file << arpaModel(sentences);
        if (!file)
            return;
    }
    ngram_model_t* general = ps_get_lm(decoder_, ps_get_search(decoder_));
    ngram_model_t* own = ngram_model_read(ps_get_config(decoder_), path.c_str(), NGRAM_ARPA, ps_get_logmath(decoder_));
    if (!general || !own) {
        if (own)
            ngram_model_free(own);
        return;
    }
    ngram_model_t* models[] = {general, own};
    const char* names[] = {"general", "script"};
    const float32 weights[] = {1 - kScriptWeight, kScriptWeight};
    ngram_model_t* mixed = ngram_model_set_init(ps_get_config(decoder_), models, const_cast<char**>(names), weights, 2);
    ngram_model_free(own); // the set holds its own reference
    if (!mixed)
        return;
    // A search takes its beams from the settings when it is made.
    cmd_ln_set_float_r(ps_get_config(decoder_), "-pbeam", kScriptPhoneBeam);
    cmd_ln_set_float_r(ps_get_config(decoder_), "-lpbeam", kScriptLastPhoneBeam);
    if (ps_set_lm(decoder_, kScriptSearch, mixed) == 0 && ps_set_search(decoder_, kScriptSearch) == 0)
        usesScript_ = true;
    ngram_model_free(mixed);
}

Recognizer::~Recognizer()
{
    if (decoder_)
        ps_free(decoder_);
}

bool Recognizer::knows(const std::string& word) const
{
    char* phones = ps_lookup_word(decoder_, word.c_str());
    const bool known = phones != nullptr;
    std::free(phones);
    return known;
}

std::vector<RecognizedWord> Recognizer::recognize(const std::vector<std::int16_t>& samples)
{
    std::vector<RecognizedWord> words;
    for (const auto& u : utterances(samples)) {
        const auto from = size_t(std::lround(u.start * kSampleRate));
        const auto to = std::min(samples.size(), size_t(std::lround(u.end * kSampleRate)));
        if (to <= from)
            continue;
        auto part = decode(samples.data() + from, to - from, double(from) / kSampleRate);
        words.insert(words.end(), part.begin(), part.end());
    }
    return words;
}

std::vector<RecognizedWord> Recognizer::decode(const std::int16_t* samples, std::size_t count, double offset)
{
    if (ps_start_utt(decoder_) < 0)
        return {};
    ps_process_raw(decoder_, samples, count, FALSE, TRUE);
    ps_end_utt(decoder_);
    return endedWords(offset);
}

std::vector<RecognizedWord> Recognizer::endedWords(double offset) const
{
    std::vector<RecognizedWord> words;
    const int frameRate = cmd_ln_int32_r(ps_get_config(decoder_), "-frate");
    for (ps_seg_t* seg = ps_seg_iter(decoder_); seg; seg = ps_seg_next(seg)) {
        const char* token = ps_seg_word(seg);
        auto word = token ? wordOfToken(token) : std::nullopt;
        if (!word)
            continue;
        int first = 0, last = 0;
        ps_seg_frames(seg, &first, &last);
        const double start = offset + double(first) / frameRate;
        words.push_back({*word, start, double(last + 1 - first) / frameRate});
    }
    return words;
}

void Recognizer::beginUtterance()
{
    if (inUtterance_)
        ps_end_utt(decoder_);
    inUtterance_ = ps_start_utt(decoder_) >= 0;
}

void Recognizer::feedUtterance(const std::int16_t* samples, std::size_t count)
{
    if (inUtterance_ && count > 0)
        ps_process_raw(decoder_, samples, count, FALSE, FALSE);
}

std::string Recognizer::hypothesis() const
{
    if (!inUtterance_)
        return {};
    int32 score = 0;
    const char* text = ps_get_hyp(decoder_, &score);
    std::string out;
    if (!text)
        return out;
    std::istringstream tokens(text);
    for (std::string token; tokens >> token;)
        if (const auto word = wordOfToken(token)) {
            if (!out.empty())
                out += ' ';
            out += *word;
        }
    return out;
}

std::string Recognizer::endUtterance()
{
    if (!inUtterance_)
        return {};
    inUtterance_ = false;
    if (ps_end_utt(decoder_) < 0)
        return {};
    // The same words as recognize() gives for the same sound.
    std::string out;
    for (const auto& word : endedWords(0)) {
        if (!out.empty())
            out += ' ';
        out += word.text;
    }
    return out;
}

} // namespace quorbel::speech
