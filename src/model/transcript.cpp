#include "model/transcript.h"

#include "model/quorbel_error.h"

#include <QList>
#include <QString>
#include <cmath>

namespace quorbel {

const std::set<std::string>& TranscriptWord::fillers()
{
    static const std::set<std::string> words{"um", "umm", "uh", "uhh", "uhm", "erm", "er", "ah", "hmm", "mm", "mhm"};
    return words;
}

bool TranscriptWord::isFiller() const
{
    // Work on code points so punctuation outside the basic plane trims too.
    const QList<uint> cps = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUcs4();
    const auto trimmable = [](uint cp) { return QChar::isSpace(cp) || QChar::isPunct(cp); };
    qsizetype first = 0, last = cps.size();
    while (first < last && trimmable(cps[first]))
        ++first;
    while (last > first && trimmable(cps[last - 1]))
        --last;
    const QString core = QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()) + first, last - first);
    return fillers().contains(core.toLower().toStdString());
}

Json encodeJson(const TranscriptWord& w)
{
    // Bytes that are not UTF-8 have no JSON form; they become U+FFFD rather than
    // cost the take its whole transcript.
    const std::string text = QString::fromUtf8(w.text.data(), static_cast<qsizetype>(w.text.size())).toStdString();
    Json j = Json::object();
    j["id"] = w.id;
    j["text"] = text;
    j["start"] = w.start;
    j["end"] = w.end;
    return j;
}

std::optional<TranscriptWord> decodeTranscriptWord(const Json& j)
{
    if (!j.is_object())
        return std::nullopt;
    const auto id = json::readInt(j, "id");
    auto text = json::readString(j, "text");
    const auto start = json::readDouble(j, "start");
    const auto end = json::readDouble(j, "end");
    if (!id || !text || !start || !end)
        return std::nullopt;
    return TranscriptWord{*id, std::move(*text), *start, *end};
}

Json encodeJson(const Transcript& t)
{
    Json words = Json::array();
    for (const TranscriptWord& w : t.words) {
        if (!std::isfinite(w.start) || !std::isfinite(w.end))
            throw QuorbelError("Couldn't save the transcript: a word's time is not a number.");
        words.push_back(encodeJson(w));
    }
    Json j = Json::object();
    j["words"] = std::move(words);
    return j;
}

std::string encode(const Transcript& t)
{
    return json::dump(encodeJson(t));
}

std::optional<Transcript> decodeTranscriptJson(const Json& j)
{
    auto words = json::readArray<TranscriptWord>(j, "words", decodeTranscriptWord);
    if (!words)
        return std::nullopt;
    return Transcript{std::move(*words)};
}

std::optional<Transcript> decodeTranscript(std::string_view bytes)
{
    const Json j = Json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded())
        return std::nullopt;
    return decodeTranscriptJson(j);
}

std::optional<Transcript> Transcript::read(const std::filesystem::path& folder)
{
    const auto bytes = readFile(folder / fileName);
    if (!bytes)
        return std::nullopt;
    return decodeTranscript(*bytes);
}

void Transcript::write(const std::filesystem::path& folder) const
{
    writeFileAtomically(folder / fileName, encode(*this));
}

} // namespace quorbel

std::size_t std::hash<quorbel::TranscriptWord>::operator()(const quorbel::TranscriptWord& w) const noexcept
{
    // +0 and -0 compare equal, so they must hash alike.
    const auto time = [](double d) { return std::hash<double>{}(d == 0 ? 0.0 : d); };
    std::size_t h = std::hash<std::int64_t>{}(w.id);
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>{}(w.text));
    mix(time(w.start));
    mix(time(w.end));
    return h;
}
