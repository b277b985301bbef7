#pragma once
// Captions: timed lines of text with their words, and their shared look.

#include "model/json_support.h"
#include "model/look_settings.h"
#include "model/text_overlay.h"

#include <QUuid>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorbel {

struct CaptionWord {
    std::string text;
    double start = 0;
    double end = 0;
    bool operator==(const CaptionWord&) const = default;
};

struct Caption {
    QUuid id = QUuid::createUuid();
    double start = 0;
    double end = 0;
    std::string text;
    std::vector<CaptionWord> words; // spoken order; may be empty
    bool operator==(const Caption&) const = default;
};

struct CaptionSettings {
    bool enabled = true;
    std::string fontName = "System";
    double fontSize = 46;
    bool bold = true;
    RGBA color {1, 1, 1, 1};
    TextStyle style = TextStyle::darkPill;
    RGBA accent {0.42, 0.63, 0.96, 1};
    double y = 0.86; // centre, fraction of the frame height from the top
    bool highlightWords = true;
    RGBA highlightColor {0.97, 0.8, 0.3, 1};
    bool operator==(const CaptionSettings&) const = default;
};

// All three records are strict: every key required.
Json encodeJson(const CaptionWord& w);
Json encodeJson(const Caption& c);
Json encodeJson(const CaptionSettings& s);
std::optional<CaptionWord> decodeCaptionWord(const Json& j);
std::optional<Caption> decodeCaption(const Json& j);
std::optional<CaptionSettings> decodeCaptionSettings(const Json& j);

} // namespace quorbel

template <>
struct std::hash<quorbel::CaptionSettings> {
    std::size_t operator()(const quorbel::CaptionSettings& s) const noexcept
    {
        std::size_t seed = std::hash<bool> {}(s.enabled);
        quorbel::detail::hashCombine(seed, std::hash<std::string> {}(s.fontName));
        quorbel::detail::hashCombine(seed, std::hash<double> {}(s.fontSize));
        quorbel::detail::hashCombine(seed, std::hash<bool> {}(s.bold));
        quorbel::detail::hashCombine(seed, std::hash<quorbel::RGBA> {}(s.color));
        quorbel::detail::hashCombine(seed, std::hash<int> {}(static_cast<int>(s.style)));
        quorbel::detail::hashCombine(seed, std::hash<quorbel::RGBA> {}(s.accent));
        quorbel::detail::hashCombine(seed, std::hash<double> {}(s.y));
        quorbel::detail::hashCombine(seed, std::hash<bool> {}(s.highlightWords));
        quorbel::detail::hashCombine(seed, std::hash<quorbel::RGBA> {}(s.highlightColor));
        return seed;
    }
};
