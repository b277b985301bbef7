#include "model/edit_settings.h"

#include "model/lenient_read.h"
#include "model/quorbel_error.h"

#include <cmath>
#include <limits>
#include <system_error>

namespace quorbel {

std::int64_t videoBitrate(ExportQuality quality, double width, double height, double fps, bool hevc)
{
    double bitsPerPixel = 0.04;
    switch (quality) {
    case ExportQuality::best: bitsPerPixel = 0.08; break;
    case ExportQuality::balanced: bitsPerPixel = 0.04; break;
    case ExportQuality::small: bitsPerPixel = 0.016; break;
    }
    const double codecFactor = hevc ? 1.0 : 1.6;
    const double bits = width * height * fps * (codecFactor * bitsPerPixel);
    if (!std::isfinite(bits) || bits <= 0)
        return 0;
    // 2^63 is the first double past the largest result.
    if (bits >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(bits);
}

namespace {

template <typename T>
Json encodeList(const std::vector<T>& list)
{
    Json a = Json::array();
    for (const T& e : list)
        a.push_back(encodeJson(e));
    return a;
}

template <typename T, typename Decode>
auto listOf(Decode decode)
{
    return [decode](const Json& v) { return json::asArray<T>(v, decode); };
}

} // namespace

Json encodeJson(const EditSettings& s)
{
    Json j = Json::object();
    j["background"] = encodeJson(s.background);
    j["aspect"] = json::rawJson(s.aspect);
    j["padding"] = s.padding;
    j["cornerRadius"] = s.cornerRadius;
    j["shadow"] = s.shadow;
    j["camera"] = encodeJson(s.camera);
    j["zooms"] = encodeList(s.zooms);
    j["texts"] = encodeList(s.texts);
    j["trimStart"] = s.trimStart;
    if (s.trimEnd)
        j["trimEnd"] = *s.trimEnd;
    j["cuts"] = encodeList(s.cuts);
    j["exportHeight"] = s.exportHeight;
    j["exportHEVC"] = s.exportHEVC;
    j["exportQuality"] = json::rawJson(s.exportQuality);
    j["zoomRamp"] = s.zoomRamp;
    j["motionBlur"] = s.motionBlur;
    j["zoomStyle"] = json::rawJson(s.zoomStyle);
    j["lensSize"] = s.lensSize;
    j["cursor"] = encodeJson(s.cursor);
    j["captions"] = encodeList(s.captions);
    j["captionStyle"] = encodeJson(s.captionStyle);
    j["showKeys"] = s.showKeys;
    j["exportGIF"] = s.exportGIF;
    j["blurs"] = encodeList(s.blurs);
    j["cameraMoments"] = encodeList(s.cameraMoments);
    j["spotlightSize"] = s.spotlightSize;
    j["cameraShrinkOnZoom"] = s.cameraShrinkOnZoom;
    j["autoSpotlight"] = s.autoSpotlight;
    j["sections"] = encodeList(s.sections);
    j["autoLayout"] = s.autoLayout;
    j["noiseReduction"] = s.noiseReduction;
    j["smartVertical"] = s.smartVertical;
    if (s.music)
        j["music"] = encodeJson(*s.music);
    j["privacy"] = encodeJson(s.privacy);
    // JSON has no form for these; writing them as null would change the
    // document's meaning on the next read.
    if (!json::allFinite(j))
        throw QuorbelError("Couldn't save the edits: one of their numbers is not a finite value.");
    return j;
}

std::string encode(const EditSettings& s)
{
    const Json j = encodeJson(s);
    try {
        return json::dump(j);
    } catch (const Json::exception&) {
        // Only text that is not valid UTF-8 gets here.
        throw QuorbelError("Couldn't save the edits: a text in them is not valid Unicode.");
    }
}

EditDecodeResult decodeEditSettings(const Json& j)
{
    EditDecodeResult result;
    if (!j.is_object()) {
        result.status = EditDecodeResult::Status::notJson;
        return result;
    }
    using detail::readLenient;
    EditSettings& s = result.settings;
    std::vector<std::string>* fb = &result.fellBackKeys;

    readLenient(j, "background", s.background, decodeBackgroundSettings, fb);
    readLenient(j, "aspect", s.aspect, json::asRawEnum<OutputAspect>, fb);
    readLenient(j, "padding", s.padding, json::asDouble, fb);
    readLenient(j, "cornerRadius", s.cornerRadius, json::asDouble, fb);
    readLenient(j, "shadow", s.shadow, json::asDouble, fb);
    readLenient(j, "camera", s.camera, decodeCameraSettings, fb);
    readLenient(j, "zooms", s.zooms, listOf<ZoomSegment>(decodeZoomSegment), fb);
    {
        // Overlays are lenient inside: a key that fell back in one of them is
        // reported with the overlay's place in the list.
        std::vector<std::string> inner;
        std::size_t index = 0;
        auto overlay = [&](const Json& v) {
            std::vector<std::string> keys;
            auto t = decodeTextOverlay(v, &keys);
            if (t)
                detail::noteFellBack(&inner, std::to_string(index), keys);
            ++index;
            return t;
        };
        if (readLenient(j, "texts", s.texts, listOf<TextOverlay>(std::ref(overlay)), fb))
            detail::noteFellBack(fb, "texts", inner);
    }
    readLenient(j, "trimStart", s.trimStart, json::asDouble, fb);
    readLenient(j, "trimEnd", s.trimEnd, json::asDouble, fb);
    readLenient(j, "cuts", s.cuts, listOf<CutRange>(decodeCutRange), fb);
    readLenient(j, "exportHeight", s.exportHeight, json::asInt, fb);
    readLenient(j, "exportHEVC", s.exportHEVC, json::asBool, fb);
    readLenient(j, "exportQuality", s.exportQuality, json::asRawEnum<ExportQuality>, fb);
    readLenient(j, "zoomRamp", s.zoomRamp, json::asDouble, fb);
    readLenient(j, "motionBlur", s.motionBlur, json::asDouble, fb);
    readLenient(j, "zoomStyle", s.zoomStyle, json::asRawEnum<ZoomStyle>, fb);
    readLenient(j, "lensSize", s.lensSize, json::asDouble, fb);
    readLenient(j, "cursor", s.cursor, decodeCursorSettings, fb);
    readLenient(j, "captions", s.captions, listOf<Caption>(decodeCaption), fb);
    readLenient(j, "captionStyle", s.captionStyle, decodeCaptionSettings, fb);
    readLenient(j, "showKeys", s.showKeys, json::asBool, fb);
    readLenient(j, "exportGIF", s.exportGIF, json::asBool, fb);
    readLenient(j, "blurs", s.blurs, listOf<BlurRegion>(decodeBlurRegion), fb);
    readLenient(j, "cameraMoments", s.cameraMoments, listOf<CameraMoment>(decodeCameraMoment), fb);
    readLenient(j, "spotlightSize", s.spotlightSize, json::asDouble, fb);
    readLenient(j, "cameraShrinkOnZoom", s.cameraShrinkOnZoom, json::asBool, fb);
    // Without a readable flag, spotlights already in the document were placed
    // by hand, so automatic placement must not replace them.
    if (!readLenient(j, "autoSpotlight", s.autoSpotlight, json::asBool, fb))
        s.autoSpotlight = s.cameraMoments.empty();
    readLenient(j, "sections", s.sections, listOf<LayoutSection>(decodeLayoutSection), fb);
    readLenient(j, "autoLayout", s.autoLayout, json::asBool, fb);
    readLenient(j, "noiseReduction", s.noiseReduction, json::asBool, fb);
    readLenient(j, "smartVertical", s.smartVertical, json::asBool, fb);
    {
        std::vector<std::string> inner;
        if (readLenient(j, "music", s.music, [&](const Json& v) { return decodeMusicSettings(v, &inner); }, fb))
            detail::noteFellBack(fb, "music", inner);
    }
    {
        std::vector<std::string> inner;
        if (readLenient(j, "privacy", s.privacy, [&](const Json& v) { return decodePrivacySettings(v, &inner); }, fb))
            detail::noteFellBack(fb, "privacy", inner);
    }

    if (!result.fellBackKeys.empty())
        result.status = EditDecodeResult::Status::fellBack;
    return result;
}

EditDecodeResult decodeEditSettings(std::string_view bytes)
{
    const Json j = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (j.is_discarded()) {
        EditDecodeResult result;
        result.status = EditDecodeResult::Status::notJson;
        return result;
    }
    return decodeEditSettings(j);
}

EditDecodeResult readEditSettings(const std::filesystem::path& folder)
{
    const std::filesystem::path path = folder / EditSettings::fileName;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        EditDecodeResult result;
        result.status = EditDecodeResult::Status::missing;
        return result;
    }
    std::optional<std::string> bytes;
    if (!ec && std::filesystem::is_regular_file(status))
        bytes = readFile(path);
    if (!bytes) {
        EditDecodeResult result;
        result.status = EditDecodeResult::Status::unreadable;
        return result;
    }
    return decodeEditSettings(*bytes);
}

void writeEditSettings(const std::filesystem::path& folder, const EditSettings& s)
{
    writeFileAtomically(folder / EditSettings::fileName, encode(s));
}

} // namespace quorbel
