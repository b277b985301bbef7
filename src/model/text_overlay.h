#pragma once
// Texts shown over the produced frame and blur boxes over the screen picture.

#include "model/json_support.h"
#include "model/look_settings.h"
#include "model/raw_enum.h"

#include <QUuid>
#include <optional>
#include <string>
#include <vector>

namespace quorbel {

enum class TextStyle { darkPill, lightPill, colorPill, outline, highlight, plain };
enum class TextAnimation { rise, fade, pop, typewriter };
enum class BlurStyle { blur, pixelate, solid };

template <>
struct RawEnum<TextStyle> {
    static constexpr bool listed = true;
    static constexpr std::pair<TextStyle, std::string_view> table[] = {
        {TextStyle::darkPill, "darkPill"},
        {TextStyle::lightPill, "lightPill"},
        {TextStyle::colorPill, "colorPill"},
        {TextStyle::outline, "outline"},
        {TextStyle::highlight, "highlight"},
        {TextStyle::plain, "plain"},
    };
};
template <>
struct RawEnum<TextAnimation> {
    static constexpr bool listed = true;
    static constexpr std::pair<TextAnimation, std::string_view> table[] = {
        {TextAnimation::rise, "rise"},
        {TextAnimation::fade, "fade"},
        {TextAnimation::pop, "pop"},
        {TextAnimation::typewriter, "typewriter"},
    };
};
template <>
struct RawEnum<BlurStyle> {
    static constexpr bool listed = true;
    static constexpr std::pair<BlurStyle, std::string_view> table[] = {
        {BlurStyle::blur, "blur"},
        {BlurStyle::pixelate, "pixelate"},
        {BlurStyle::solid, "solid"},
    };
};

// True for the styles drawn with the accent colour.
constexpr bool usesAccent(TextStyle s)
{
    return s == TextStyle::colorPill || s == TextStyle::highlight;
}

// One text over the video, shown while the source time lies in [start, end].
// Positions are fractions of the output frame placing the text's centre.
struct TextOverlay {
    QUuid id = QUuid::createUuid();
    double start = 0;
    double end = 0;
    std::string text = "Your title here";
    double x = 0.5;
    double y = 0.12;
    double fontSize = 64; // points for a frame whose shorter side is 1080 px
    RGBA color {1, 1, 1, 1};
    bool bold = true;
    bool italic = false;
    std::string fontName = "System";
    TextStyle style = TextStyle::darkPill;
    RGBA accent {0.42, 0.63, 0.96, 1};
    TextAnimation entrance = TextAnimation::rise;
    bool operator==(const TextOverlay&) const = default;
};

// One blur box: a rectangle of the screen picture (fractions, y from the top).
struct BlurRegion {
    QUuid id = QUuid::createUuid();
    double start = 0;
    double end = 0;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    BlurStyle style = BlurStyle::blur;
    double strength = 0;
    bool operator==(const BlurRegion&) const = default;
};

Json encodeJson(const TextOverlay& t);
Json encodeJson(const BlurRegion& b);
// Lenient but for "start" and "end"; also reads the older "background" flag.
// Keys that were present but unreadable (and took their defaults) are added
// to `fellBackKeys` when given.
std::optional<TextOverlay> decodeTextOverlay(const Json& j, std::vector<std::string>* fellBackKeys = nullptr);
// Strict: every key required.
std::optional<BlurRegion> decodeBlurRegion(const Json& j);

} // namespace quorbel
