#include "model/privacy.h"

#include "model/lenient_read.h"

#include <string_view>
#include <unordered_set>

namespace quorbel {

std::string_view kindTitle(SensitiveKind kind)
{
    switch (kind) {
    case SensitiveKind::email: return "Email";
    case SensitiveKind::phone: return "Phone";
    case SensitiveKind::card: return "Card";
    case SensitiveKind::key: return "Key";
    case SensitiveKind::phrase: return "Phrase";
    case SensitiveKind::face: return "Face";
    }
    return "Email";
}


std::optional<CoverSample> PrivacyCover::frame(std::size_t i) const
{
    if (i >= frames.size() / 5)
        return std::nullopt;
    const float* f = frames.data() + 5 * i;
    return CoverSample {f[0], f[1], f[2], f[3], f[4]};
}

std::vector<PrivacyCover> PrivacySettings::activeCovers() const
{
    std::vector<PrivacyCover> out;
    forEachActiveCover([&](const PrivacyCover& c) { out.push_back(c); });
    return out;
}

std::vector<PrivacyCover> PrivacySettings::activeTextCovers() const
{
    std::vector<PrivacyCover> out = activeCovers();
    std::erase_if(out, [](const PrivacyCover& c) { return c.kind == SensitiveKind::face; });
    return out;
}

std::vector<PrivacyCover> PrivacySettings::activeFaceCovers() const
{
    std::vector<PrivacyCover> out = activeCovers();
    std::erase_if(out, [](const PrivacyCover& c) { return c.kind != SensitiveKind::face; });
    return out;
}

Json encodeJson(const PrivacyCover& c)
{
    Json j = Json::object();
    j["id"] = c.id;
    j["kind"] = json::rawJson(c.kind);
    j["key"] = c.key;
    j["label"] = c.label;
    j["start"] = c.start;
    j["end"] = c.end;
    Json frames = Json::array();
    for (float f : c.frames)
        frames.push_back(json::floatValue(f));
    j["frames"] = std::move(frames);
    return j;
}

std::optional<PrivacyCover> decodePrivacyCover(const Json& j)
{
    auto id = json::readString(j, "id");
    const auto kind = json::readRawEnum<SensitiveKind>(j, "kind");
    auto key = json::readString(j, "key");
    auto label = json::readString(j, "label");
    const auto start = json::readDouble(j, "start");
    const auto end = json::readDouble(j, "end");
    auto frames = json::readArray<float>(j, "frames", json::asFloat);
    // A track that stops part-way through a sample has no meaning for any of
    // its samples' positions; the cover is refused rather than misread.
    if (!id || !kind || !key || !label || !start || !end || !frames || frames->size() % 5 != 0)
        return std::nullopt;
    return PrivacyCover {std::move(*id), *kind, std::move(*key), std::move(*label), *start, *end, std::move(*frames)};
}

namespace {

Json encodeStrings(const std::vector<std::string>& list)
{
    Json a = Json::array();
    for (const std::string& s : list)
        a.push_back(s);
    return a;
}

Json encodeCovers(const std::vector<PrivacyCover>& list)
{
    Json a = Json::array();
    for (const PrivacyCover& c : list)
        a.push_back(encodeJson(c));
    return a;
}

} // namespace

Json encodeJson(const PrivacySettings& p)
{
    Json j = Json::object();
    j["hideSensitive"] = p.hideSensitive;
    Json kinds = Json::array();
    for (SensitiveKind k : p.kinds)
        kinds.push_back(json::rawJson(k));
    j["kinds"] = std::move(kinds);
    j["phrases"] = encodeStrings(p.phrases);
    j["ignored"] = encodeStrings(p.ignored);
    j["style"] = json::rawJson(p.style);
    j["strength"] = p.strength;
    j["covers"] = encodeCovers(p.covers);
    j["hideFaces"] = p.hideFaces;
    j["faceCovers"] = encodeCovers(p.faceCovers);
    return j;
}

std::optional<PrivacySettings> decodePrivacySettings(const Json& j, std::vector<std::string>* fellBack)
{
    if (!j.is_object())
        return std::nullopt;
    auto arrayOf = [](auto decode) {
        return [decode](const Json& v) {
            using T = typename decltype(decode(v))::value_type;
            return json::asArray<T>(v, decode);
        };
    };
    using detail::readLenient;
    PrivacySettings p;
    readLenient(j, "hideSensitive", p.hideSensitive, json::asBool, fellBack);
    readLenient(j, "kinds", p.kinds, arrayOf(json::asRawEnum<SensitiveKind>), fellBack);
    readLenient(j, "phrases", p.phrases, arrayOf(json::asString), fellBack);
    readLenient(j, "ignored", p.ignored, arrayOf(json::asString), fellBack);
    readLenient(j, "style", p.style, json::asRawEnum<BlurStyle>, fellBack);
    readLenient(j, "strength", p.strength, json::asDouble, fellBack);
    readLenient(j, "covers", p.covers, arrayOf(decodePrivacyCover), fellBack);
    readLenient(j, "hideFaces", p.hideFaces, json::asBool, fellBack);
    readLenient(j, "faceCovers", p.faceCovers, arrayOf(decodePrivacyCover), fellBack);
    return p;
}

} // namespace quorbel
