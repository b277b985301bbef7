#include "model/look_settings.h"

#include <array>

namespace quorbel {

namespace {

constexpr std::array<GradientPreset, 8> presets {{
    {"sunset", "Sunset", {0.98, 0.45, 0.35, 1}, {0.58, 0.24, 0.85, 1}},
    {"ocean", "Ocean", {0.15, 0.6, 0.98, 1}, {0.05, 0.15, 0.45, 1}},
    {"mint", "Mint", {0.4, 0.92, 0.72, 1}, {0.08, 0.42, 0.58, 1}},
    {"peach", "Peach", {1.0, 0.82, 0.62, 1}, {0.97, 0.48, 0.6, 1}},
    {"candy", "Candy", {0.99, 0.62, 0.86, 1}, {0.52, 0.68, 1.0, 1}},
    {"forest", "Forest", {0.62, 0.84, 0.38, 1}, {0.08, 0.34, 0.26, 1}},
    {"night", "Night", {0.2, 0.2, 0.34, 1}, {0.02, 0.02, 0.07, 1}},
    {"mono", "Mono", {0.88, 0.89, 0.91, 1}, {0.55, 0.57, 0.62, 1}},
}};

} // namespace

std::span<const GradientPreset> GradientPreset::all()
{
    return presets;
}

const GradientPreset& GradientPreset::find(std::string_view id)
{
    for (const GradientPreset& p : presets)
        if (p.id == id)
            return p;
    return presets.front();
}

Json encodeJson(const RGBA& c)
{
    Json j = Json::object();
    j["r"] = c.r;
    j["g"] = c.g;
    j["b"] = c.b;
    j["a"] = c.a;
    return j;
}

std::optional<RGBA> decodeRGBA(const Json& j)
{
    const auto r = json::readDouble(j, "r");
    const auto g = json::readDouble(j, "g");
    const auto b = json::readDouble(j, "b");
    const auto a = json::readDouble(j, "a");
    if (!r || !g || !b || !a)
        return std::nullopt;
    return RGBA {*r, *g, *b, *a};
}

Json encodeJson(const BackgroundSettings& b)
{
    Json j = Json::object();
    j["kind"] = json::rawJson(b.kind);
    j["gradientID"] = b.gradientID;
    j["solid"] = encodeJson(b.solid);
    if (b.imagePath)
        j["imagePath"] = *b.imagePath;
    j["blur"] = b.blur;
    return j;
}

std::optional<BackgroundSettings> decodeBackgroundSettings(const Json& j)
{
    if (!j.is_object())
        return std::nullopt;
    const auto kind = json::readRawEnum<BackgroundKind>(j, "kind");
    const auto gradientID = json::readString(j, "gradientID");
    const Json* solidJson = json::member(j, "solid");
    const auto solid = solidJson ? decodeRGBA(*solidJson) : std::nullopt;
    const auto blur = json::readDouble(j, "blur");
    if (!kind || !gradientID || !solid || !blur)
        return std::nullopt;
    BackgroundSettings out;
    out.kind = *kind;
    out.gradientID = *gradientID;
    out.solid = *solid;
    out.blur = *blur;
    // May be absent; when present it must be a string like every other key.
    if (const Json* path = json::member(j, "imagePath")) {
        auto s = json::asString(*path);
        if (!s)
            return std::nullopt;
        out.imagePath = std::move(*s);
    }
    return out;
}

Json encodeJson(const CameraSettings& c)
{
    Json j = Json::object();
    j["layout"] = json::rawJson(c.layout);
    j["shape"] = json::rawJson(c.shape);
    j["size"] = c.size;
    j["mirror"] = c.mirror;
    j["border"] = c.border;
    return j;
}

std::optional<CameraSettings> decodeCameraSettings(const Json& j)
{
    const auto layout = json::readRawEnum<CameraLayout>(j, "layout");
    const auto shape = json::readRawEnum<CameraShape>(j, "shape");
    const auto size = json::readDouble(j, "size");
    const auto mirror = json::readBool(j, "mirror");
    const auto border = json::readBool(j, "border");
    if (!layout || !shape || !size || !mirror || !border)
        return std::nullopt;
    return CameraSettings {*layout, *shape, *size, *mirror, *border};
}

Json encodeJson(const CursorSettings& c)
{
    Json j = Json::object();
    j["style"] = json::rawJson(c.style);
    j["size"] = c.size;
    j["smooth"] = c.smooth;
    j["clickStyle"] = json::rawJson(c.clickStyle);
    j["clickColor"] = encodeJson(c.clickColor);
    j["clickSize"] = c.clickSize;
    return j;
}

std::optional<CursorSettings> decodeCursorSettings(const Json& j)
{
    const auto style = json::readRawEnum<CursorStyle>(j, "style");
    const auto size = json::readDouble(j, "size");
    const auto smooth = json::readBool(j, "smooth");
    const auto clickStyle = json::readRawEnum<ClickStyle>(j, "clickStyle");
    const Json* colorJson = json::member(j, "clickColor");
    const auto clickColor = colorJson ? decodeRGBA(*colorJson) : std::nullopt;
    const auto clickSize = json::readDouble(j, "clickSize");
    if (!style || !size || !smooth || !clickStyle || !clickColor || !clickSize)
        return std::nullopt;
    return CursorSettings {*style, *size, *smooth, *clickStyle, *clickColor, *clickSize};
}

} // namespace quorbel
