#pragma once
// How the frame around the recorded screen looks: the background, the camera
// bubble and the drawn pointer, with the colour record they share and the
// built-in background gradients.

#include "model/json_support.h"
#include "model/raw_enum.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class QColor;

namespace quorbel {

// An sRGB colour; components are not clamped.
struct RGBA {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;
    bool operator==(const RGBA&) const = default;

    // The colour a colour picker chose, in sRGB; opaque white when it has no
    // sRGB form. Defined in model/rgba_color.h (needs Qt Gui).
    static RGBA fromColor(const QColor& color);
};

enum class BackgroundKind { gradient, solid, image };
enum class CameraLayout { bottomRight, bottomLeft, topRight, topLeft, sideBySide, cameraOnly, hidden };
enum class CameraShape { circle, roundedRect, squircle };
enum class CursorStyle { arrow, whiteArrow, dot, ring, hidden };
enum class ClickStyle { none, ripple, circle };

template <>
struct RawEnum<BackgroundKind> {
    static constexpr bool listed = true;
    static constexpr std::pair<BackgroundKind, std::string_view> table[] = {
        {BackgroundKind::gradient, "gradient"},
        {BackgroundKind::solid, "solid"},
        {BackgroundKind::image, "image"},
    };
};
template <>
struct RawEnum<CameraLayout> {
    static constexpr bool listed = true;
    static constexpr std::pair<CameraLayout, std::string_view> table[] = {
        {CameraLayout::bottomRight, "bottomRight"},
        {CameraLayout::bottomLeft, "bottomLeft"},
        {CameraLayout::topRight, "topRight"},
        {CameraLayout::topLeft, "topLeft"},
        {CameraLayout::sideBySide, "sideBySide"},
        {CameraLayout::cameraOnly, "cameraOnly"},
        {CameraLayout::hidden, "hidden"},
    };
};
template <>
struct RawEnum<CameraShape> {
    static constexpr bool listed = true;
    static constexpr std::pair<CameraShape, std::string_view> table[] = {
        {CameraShape::circle, "circle"},
        {CameraShape::roundedRect, "roundedRect"},
        {CameraShape::squircle, "squircle"},
    };
};
template <>
struct RawEnum<CursorStyle> {
    static constexpr bool listed = true;
    static constexpr std::pair<CursorStyle, std::string_view> table[] = {
        {CursorStyle::arrow, "arrow"},
        {CursorStyle::whiteArrow, "whiteArrow"},
        {CursorStyle::dot, "dot"},
        {CursorStyle::ring, "ring"},
        {CursorStyle::hidden, "hidden"},
    };
};
template <>
struct RawEnum<ClickStyle> {
    static constexpr bool listed = true;
    static constexpr std::pair<ClickStyle, std::string_view> table[] = {
        {ClickStyle::none, "none"},
        {ClickStyle::ripple, "ripple"},
        {ClickStyle::circle, "circle"},
    };
};

struct BackgroundSettings {
    BackgroundKind kind = BackgroundKind::gradient;
    std::string gradientID = "sunset";
    RGBA solid {0.12, 0.12, 0.14, 1};
    std::optional<std::string> imagePath; // full path; the picture is not copied
    double blur = 0;
    bool operator==(const BackgroundSettings&) const = default;
};

struct CameraSettings {
    CameraLayout layout = CameraLayout::bottomRight;
    CameraShape shape = CameraShape::circle;
    double size = 0.26;
    bool mirror = true;
    bool border = true;
    bool operator==(const CameraSettings&) const = default;
};

struct CursorSettings {
    CursorStyle style = CursorStyle::arrow;
    double size = 1.0;
    bool smooth = true;
    ClickStyle clickStyle = ClickStyle::ripple;
    RGBA clickColor {0.97, 0.8, 0.3, 1};
    double clickSize = 1.0;
    bool operator==(const CursorSettings&) const = default;
};

// A built-in background gradient; only its id is stored.
struct GradientPreset {
    std::string_view id;
    std::string_view name;
    RGBA from;
    RGBA to;
    bool operator==(const GradientPreset&) const = default;

    // The eight presets, in the order the background panel offers them.
    static std::span<const GradientPreset> all();
    // The preset with this id; the first ("sunset") for any other text.
    static const GradientPreset& find(std::string_view id);
};

// JSON: strict records (every key required except BackgroundSettings.imagePath).
Json encodeJson(const RGBA& c);
Json encodeJson(const BackgroundSettings& b);
Json encodeJson(const CameraSettings& c);
Json encodeJson(const CursorSettings& c);
std::optional<RGBA> decodeRGBA(const Json& j);
std::optional<BackgroundSettings> decodeBackgroundSettings(const Json& j);
std::optional<CameraSettings> decodeCameraSettings(const Json& j);
std::optional<CursorSettings> decodeCursorSettings(const Json& j);

namespace detail {
inline void hashCombine(std::size_t& seed, std::size_t h)
{
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
} // namespace detail

} // namespace quorbel

template <>
struct std::hash<quorbel::RGBA> {
    std::size_t operator()(const quorbel::RGBA& c) const noexcept
    {
        std::size_t seed = 0;
        for (double v : {c.r, c.g, c.b, c.a})
            quorbel::detail::hashCombine(seed, std::hash<double> {}(v));
        return seed;
    }
};

template <>
struct std::hash<quorbel::BackgroundSettings> {
    std::size_t operator()(const quorbel::BackgroundSettings& b) const noexcept
    {
        std::size_t seed = std::hash<int> {}(static_cast<int>(b.kind));
        quorbel::detail::hashCombine(seed, std::hash<std::string> {}(b.gradientID));
        quorbel::detail::hashCombine(seed, std::hash<quorbel::RGBA> {}(b.solid));
        quorbel::detail::hashCombine(seed, std::hash<std::optional<std::string>> {}(b.imagePath));
        quorbel::detail::hashCombine(seed, std::hash<double> {}(b.blur));
        return seed;
    }
};
