#include "model/music_settings.h"

#include "model/lenient_read.h"

namespace quorbel {

bool isPlainFileName(std::string_view name)
{
    // The name is joined to the take folder when the music is played or
    // exported: anything that could climb out of it, or name the folder itself,
    // is refused.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

Json encodeJson(const MusicSettings& m)
{
    Json j = Json::object();
    j["file"] = m.file;
    j["title"] = m.title;
    j["start"] = m.start;
    if (m.end)
        j["end"] = *m.end;
    j["volume"] = m.volume;
    j["duck"] = m.duck;
    j["fade"] = m.fade;
    return j;
}

std::optional<MusicSettings> decodeMusicSettings(const Json& j, std::vector<std::string>* fellBack)
{
    if (!j.is_object())
        return std::nullopt;
    auto file = json::readString(j, "file");
    if (!file || !isPlainFileName(*file))
        return std::nullopt;

    using detail::readLenient;
    MusicSettings m;
    m.file = std::move(*file);
    m.title = m.file;
    readLenient(j, "title", m.title, json::asString, fellBack);
    readLenient(j, "start", m.start, json::asDouble, fellBack);
    readLenient(j, "end", m.end, json::asDouble, fellBack);
    readLenient(j, "volume", m.volume, json::asDouble, fellBack);
    readLenient(j, "duck", m.duck, json::asBool, fellBack);
    readLenient(j, "fade", m.fade, json::asBool, fellBack);
    return m;
}

} // namespace quorbel
