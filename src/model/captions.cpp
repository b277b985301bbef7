#include "model/captions.h"

namespace quorbel {

Json encodeJson(const CaptionWord& w)
{
    Json j = Json::object();
    j["text"] = w.text;
    j["start"] = w.start;
    j["end"] = w.end;
    return j;
}

Json encodeJson(const Caption& c)
{
    Json j = Json::object();
    j["id"] = json::uuidString(c.id);
    j["start"] = c.start;
    j["end"] = c.end;
    j["text"] = c.text;
    Json words = Json::array();
    for (const CaptionWord& w : c.words)
        words.push_back(encodeJson(w));
    j["words"] = std::move(words);
    return j;
}

Json encodeJson(const CaptionSettings& s)
{
    Json j = Json::object();
    j["enabled"] = s.enabled;
    j["fontName"] = s.fontName;
    j["fontSize"] = s.fontSize;
    j["bold"] = s.bold;
    j["color"] = encodeJson(s.color);
    j["style"] = json::rawJson(s.style);
    j["accent"] = encodeJson(s.accent);
    j["y"] = s.y;
    j["highlightWords"] = s.highlightWords;
    j["highlightColor"] = encodeJson(s.highlightColor);
    return j;
}

std::optional<CaptionWord> decodeCaptionWord(const Json& j)
{
    auto text = json::readString(j, "text");
    const auto start = json::readDouble(j, "start");
    const auto end = json::readDouble(j, "end");
    if (!text || !start || !end)
        return std::nullopt;
    return CaptionWord {std::move(*text), *start, *end};
}

std::optional<Caption> decodeCaption(const Json& j)
{
    const auto id = json::readUuid(j, "id");
    const auto start = json::readDouble(j, "start");
    const auto end = json::readDouble(j, "end");
    auto text = json::readString(j, "text");
    auto words = json::readArray<CaptionWord>(j, "words", decodeCaptionWord);
    if (!id || !start || !end || !text || !words)
        return std::nullopt;
    return Caption {*id, *start, *end, std::move(*text), std::move(*words)};
}

std::optional<CaptionSettings> decodeCaptionSettings(const Json& j)
{
    auto color = [&](std::string_view key) -> std::optional<RGBA> {
        const Json* v = json::member(j, key);
        return v ? decodeRGBA(*v) : std::nullopt;
    };
    const auto enabled = json::readBool(j, "enabled");
    auto fontName = json::readString(j, "fontName");
    const auto fontSize = json::readDouble(j, "fontSize");
    const auto bold = json::readBool(j, "bold");
    const auto textColor = color("color");
    const auto style = json::readRawEnum<TextStyle>(j, "style");
    const auto accent = color("accent");
    const auto y = json::readDouble(j, "y");
    const auto highlightWords = json::readBool(j, "highlightWords");
    const auto highlightColor = color("highlightColor");
    if (!enabled || !fontName || !fontSize || !bold || !textColor || !style || !accent || !y || !highlightWords
        || !highlightColor)
        return std::nullopt;
    return CaptionSettings {*enabled, std::move(*fontName), *fontSize, *bold, *textColor,
                            *style, *accent, *y, *highlightWords, *highlightColor};
}

} // namespace quorbel
