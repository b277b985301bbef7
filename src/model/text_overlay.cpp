#include "model/text_overlay.h"

#include "model/lenient_read.h"

namespace quorbel {

Json encodeJson(const TextOverlay& t)
{
    Json j = Json::object();
    j["id"] = json::uuidString(t.id);
    j["start"] = t.start;
    j["end"] = t.end;
    j["text"] = t.text;
    j["x"] = t.x;
    j["y"] = t.y;
    j["fontSize"] = t.fontSize;
    j["color"] = encodeJson(t.color);
    j["bold"] = t.bold;
    j["italic"] = t.italic;
    j["fontName"] = t.fontName;
    j["style"] = json::rawJson(t.style);
    j["accent"] = encodeJson(t.accent);
    j["entrance"] = json::rawJson(t.entrance);
    return j;
}

std::optional<TextOverlay> decodeTextOverlay(const Json& j, std::vector<std::string>* fellBack)
{
    if (!j.is_object())
        return std::nullopt;
    const auto start = json::readDouble(j, "start");
    const auto end = json::readDouble(j, "end");
    if (!start || !end)
        return std::nullopt;

    using detail::readLenient;
    TextOverlay t;
    t.start = *start;
    t.end = *end;
    readLenient(j, "id", t.id, json::asUuid, fellBack);
    readLenient(j, "text", t.text, json::asString, fellBack);
    readLenient(j, "x", t.x, json::asDouble, fellBack);
    readLenient(j, "y", t.y, json::asDouble, fellBack);
    readLenient(j, "fontSize", t.fontSize, json::asDouble, fellBack);
    readLenient(j, "color", t.color, decodeRGBA, fellBack);
    readLenient(j, "bold", t.bold, json::asBool, fellBack);
    readLenient(j, "italic", t.italic, json::asBool, fellBack);
    readLenient(j, "fontName", t.fontName, json::asString, fellBack);
    if (!readLenient(j, "style", t.style, json::asRawEnum<TextStyle>, fellBack)) {
        // Documents from before styles only said whether the text had a box.
        const auto background = json::readBool(j, "background");
        t.style = (background && !*background) ? TextStyle::plain : TextStyle::darkPill;
    }
    readLenient(j, "accent", t.accent, decodeRGBA, fellBack);
    readLenient(j, "entrance", t.entrance, json::asRawEnum<TextAnimation>, fellBack);
    return t;
}

Json encodeJson(const BlurRegion& b)
{
    Json j = Json::object();
    j["id"] = json::uuidString(b.id);
    j["start"] = b.start;
    j["end"] = b.end;
    j["x"] = b.x;
    j["y"] = b.y;
    j["w"] = b.w;
    j["h"] = b.h;
    j["style"] = json::rawJson(b.style);
    j["strength"] = b.strength;
    return j;
}

std::optional<BlurRegion> decodeBlurRegion(const Json& j)
{
    const auto id = json::readUuid(j, "id");
    const auto start = json::readDouble(j, "start");
    const auto end = json::readDouble(j, "end");
    const auto x = json::readDouble(j, "x");
    const auto y = json::readDouble(j, "y");
    const auto w = json::readDouble(j, "w");
    const auto h = json::readDouble(j, "h");
    const auto style = json::readRawEnum<BlurStyle>(j, "style");
    const auto strength = json::readDouble(j, "strength");
    if (!id || !start || !end || !x || !y || !w || !h || !style || !strength)
        return std::nullopt;
    return BlurRegion {*id, *start, *end, *x, *y, *w, *h, *style, *strength};
}

} // namespace quorbel
