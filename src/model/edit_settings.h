#pragma once
// The edit document ("edits.json"): everything the user decided in the editor.
// The recordings themselves are never changed by editing.

#include "model/captions.h"
#include "model/json_support.h"
#include "model/look_settings.h"
#include "model/music_settings.h"
#include "model/privacy.h"
#include "model/raw_enum.h"
#include "model/text_overlay.h"
#include "model/timeline_records.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorbel {

enum class OutputAspect { wide, classic, square, vertical };
enum class ExportQuality { best, balanced, small };
enum class ZoomStyle { camera, lens };
enum class CaptureMode { display, window, area };       // not stored
enum class ReelPlatform { off, instagram, tiktok, youtube }; // preview only, not stored

template <>
struct RawEnum<OutputAspect> {
    static constexpr bool listed = true;
    static constexpr std::pair<OutputAspect, std::string_view> table[] = {
        {OutputAspect::wide, "16:9"},
        {OutputAspect::classic, "4:3"},
        {OutputAspect::square, "1:1"},
        {OutputAspect::vertical, "9:16"},
    };
};
template <>
struct RawEnum<ExportQuality> {
    static constexpr bool listed = true;
    static constexpr std::pair<ExportQuality, std::string_view> table[] = {
        {ExportQuality::best, "best"},
        {ExportQuality::balanced, "balanced"},
        {ExportQuality::small, "small"},
    };
};
template <>
struct RawEnum<ZoomStyle> {
    static constexpr bool listed = true;
    static constexpr std::pair<ZoomStyle, std::string_view> table[] = {
        {ZoomStyle::camera, "camera"},
        {ZoomStyle::lens, "lens"},
    };
};
template <>
struct RawEnum<CaptureMode> {
    static constexpr bool listed = false;
    static constexpr std::pair<CaptureMode, std::string_view> table[] = {
        {CaptureMode::display, "display"},
        {CaptureMode::window, "window"},
        {CaptureMode::area, "area"},
    };
};
template <>
struct RawEnum<ReelPlatform> {
    static constexpr bool listed = true;
    static constexpr std::pair<ReelPlatform, std::string_view> table[] = {
        {ReelPlatform::off, "off"},
        {ReelPlatform::instagram, "instagram"},
        {ReelPlatform::tiktok, "tiktok"},
        {ReelPlatform::youtube, "youtube"},
    };
};

// Target video bit rate (bits per second) of an MP4 export. Sizes and rate are
// finite and positive in every use; anything else gives 0, and a product too
// large for the result gives its largest value.
std::int64_t videoBitrate(ExportQuality quality, double width, double height, double fps, bool hevc);

struct EditSettings {
    BackgroundSettings background;
    OutputAspect aspect = OutputAspect::wide;
    double padding = 0.07;
    double cornerRadius = 0.02;
    double shadow = 0.7;
    CameraSettings camera;
    std::vector<ZoomSegment> zooms;
    std::vector<TextOverlay> texts;
    double trimStart = 0;
    std::optional<double> trimEnd; // absent: the end of the take
    std::vector<CutRange> cuts;
    std::int64_t exportHeight = 1080;
    bool exportHEVC = false;
    ExportQuality exportQuality = ExportQuality::balanced;
    double zoomRamp = 0.7;
    double motionBlur = 0.5;
    ZoomStyle zoomStyle = ZoomStyle::camera;
    double lensSize = 0.42;
    CursorSettings cursor;
    std::vector<Caption> captions;
    CaptionSettings captionStyle;
    bool showKeys = true;
    bool exportGIF = false;
    std::vector<BlurRegion> blurs;
    std::vector<CameraMoment> cameraMoments;
    double spotlightSize = 0.5;
    bool cameraShrinkOnZoom = true;
    bool autoSpotlight = true;
    std::vector<LayoutSection> sections;
    bool autoLayout = false;
    bool noiseReduction = false;
    bool smartVertical = true;
    std::optional<MusicSettings> music;
    PrivacySettings privacy;
    bool operator==(const EditSettings&) const = default;

    static constexpr const char* fileName = "edits.json";
};

// Throws QuorbelError when a number in the document is not finite; the
// document then has no stored form.
Json encodeJson(const EditSettings& s);
std::string encode(const EditSettings& s);

struct EditDecodeResult {
    enum class Status {
        ok,         // every key present in the file was taken as stored
        missing,    // no "edits.json": a take never edited; defaults
        unreadable, // the file exists but could not be read; defaults
        notJson,    // not JSON, or its top level is not an object; defaults
        fellBack,   // read, but some keys were damaged and took their defaults
    };
    EditSettings settings;
    Status status = Status::ok;
    // Keys that were present (not null) but could not be decoded, in stored order.
    std::vector<std::string> fellBackKeys;

    // True when the settings are exactly what the file holds (or no file exists),
    // so writing them back loses nothing the user made.
    bool intact() const { return status == Status::ok || status == Status::missing; }
};

EditDecodeResult decodeEditSettings(const Json& j);
EditDecodeResult decodeEditSettings(std::string_view bytes);
// Text is always bytes of a file, never a JSON string value.
inline EditDecodeResult decodeEditSettings(const std::string& bytes) { return decodeEditSettings(std::string_view(bytes)); }
inline EditDecodeResult decodeEditSettings(const char* bytes) { return decodeEditSettings(std::string_view(bytes)); }
EditDecodeResult readEditSettings(const std::filesystem::path& folder);
// Writes "edits.json" whole; throws QuorbelError (encoding or file failure),
// leaving any previous file as it was.
void writeEditSettings(const std::filesystem::path& folder, const EditSettings& s);

} // namespace quorbel
