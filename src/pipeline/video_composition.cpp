#include "pipeline/video_composition.h"

#include "model/focus_path.h"

#include <algorithm>
#include <cmath>

namespace quorbel {

int64_t VideoComposition::frameDurationTicks() const
{
    if (frameDuration.num <= 0 || frameDuration.den <= 0)
        return 1;
    return std::max<int64_t>(1, av_rescale_q(1, frameDuration, av::kTickBase));
}

std::shared_ptr<const QuorbelInstruction> VideoComposition::quorbelInstruction() const
{
    if (instructions.size() != 1)
        return nullptr;
    return std::dynamic_pointer_cast<const QuorbelInstruction>(instructions.front());
}

namespace CompositionBuilder {

std::pair<int, int> baseSize(OutputAspect aspect)
{
    switch (aspect) {
    case OutputAspect::wide:
        return {1920, 1080};
    case OutputAspect::classic:
        return {1440, 1080};
    case OutputAspect::square:
        return {1080, 1080};
    case OutputAspect::vertical:
        return {1080, 1920};
    }
    return {1920, 1080};
}

namespace {

// 2 × the whole number nearest x / 2 (halves away from zero), for a side;
// 0 for a length that is not positive.
double evenLength(double x)
{
    if (!std::isfinite(x) || x <= 0)
        return 0;
    return 2 * std::round(x / 2);
}

// A side in pixels: sizes out of any encoder's reach are capped so they never wrap.
int evenSide(double x)
{
    return static_cast<int>(std::min(evenLength(x), 65538.0));
}

// The sound's share of an export's size estimate, bits per second.
constexpr double kEstimatedAudioBitrate = 160000;

// A start that is not a number sorts last instead of breaking the ordering.
double startKey(const ZoomSegment& z) { return std::isnan(z.start) ? HUGE_VAL : z.start; }

} // namespace

std::pair<int, int> renderSize(OutputAspect aspect, int64_t exportHeight, bool preview)
{
    const auto [w0, h0] = baseSize(aspect);
    const double k = preview ? 1280.0 / std::max(w0, h0) : static_cast<double>(exportHeight) / std::min(w0, h0);
    return {evenSide(w0 * k), evenSide(h0 * k)};
}

std::pair<int, int> fittedRenderSize(std::pair<int, int> size, std::pair<int, int> largest)
{
    const auto [w, h] = size;
    if (w <= 0 || h <= 0 || largest.first <= 0 || largest.second <= 0)
        return size;
    const double fit = std::min({1.0, double(largest.first) / w, double(largest.second) / h});
    return {std::max(1, static_cast<int>(std::lround(w * fit))), std::max(1, static_cast<int>(std::lround(h * fit)))};
}

double estimatedExportBytes(const EditSettings& settings, double seconds)
{
    const auto [w0, h0] = baseSize(settings.aspect);
    const double k = static_cast<double>(settings.exportHeight) / std::min(w0, h0);
    const double video = static_cast<double>(
        videoBitrate(settings.exportQuality, evenLength(w0 * k), evenLength(h0 * k), 60, settings.exportHEVC));
    return seconds * (video + kEstimatedAudioBitrate) / 8;
}

VideoComposition videoComposition(const BaseComposition& base, const EditSettings& settings,
                                  std::shared_ptr<FrameRenderer> renderer, bool preview,
                                  const std::optional<std::vector<ZoomSegment>>& resolvedZooms)
{
    VideoComposition vc;
    vc.frameDuration = preview ? AVRational{1, 30} : AVRational{1, 60};
    std::tie(vc.renderWidth, vc.renderHeight) = renderSize(settings.aspect, settings.exportHeight, preview);

    std::vector<ZoomSegment> zooms;
    if (resolvedZooms) {
        zooms = *resolvedZooms;
    } else {
        // Every path is held for as long as the composition lives: together
        // they stay within a bound, however many long zooms a document has.
        zooms = withFocusPaths(settings.zooms, base.pointer.get(), settings.zoomRamp);
    }
    std::stable_sort(zooms.begin(), zooms.end(),
                     [](const ZoomSegment& a, const ZoomSegment& b) { return startKey(a) < startKey(b); });

    auto in = std::make_shared<QuorbelInstruction>();
    in->timeRange = av::TimeRange{0, base.duration};
    in->enablePostProcessing = false;
    in->containsTweening = true;
    std::vector<int> ids{base.screenTrackID};
    if (base.cameraTrackID)
        ids.push_back(*base.cameraTrackID);
    in->requiredSourceTrackIDs = ids;
    in->passthroughTrackID = 0;
    in->screenTrackID = base.screenTrackID;
    in->cameraTrackID = base.cameraTrackID;
    in->settings = settings;
    in->settings.zooms = std::move(zooms);
    in->renderer = std::move(renderer);
    in->timeMap = base.timeMap;
    in->frameDuration = preview ? 1.0 / 30.0 : 1.0 / 60.0;
    in->pointer = base.pointer;
    vc.instructions.push_back(std::move(in));
    return vc;
}

} // namespace CompositionBuilder

} // namespace quorbel
