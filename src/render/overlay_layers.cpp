#include "render/overlay_layers.h"

#include "render/fonts.h"

#include <algorithm>
#include <cmath>

namespace quorbel {

namespace {

double clamp01(double v)
{
    if (!(v > 0))
        return 0; // NaN included
    return std::min(v, 1.0);
}

struct FrameScale {
    double W;
    double H;
    double m;
    double k;
};

FrameScale frameScale(const Canvas& frame)
{
    const double W = frame.width;
    const double H = frame.height;
    const double m = std::min(W, H);
    return {W, H, m, m / 1080};
}

// The image centred on the origin, scaled about its centre, then moved to `at`.
AxisMap centredAt(const QImage& image, double scale, double x, double y)
{
    return AxisMap::translate(-image.width() / 2.0, -image.height() / 2.0)
        .then(AxisMap {scale, scale, 0, 0})
        .then(AxisMap::translate(x, y));
}

} // namespace

std::optional<int> typewriterCharacters(const TextOverlay& overlay, double time)
{
    if (overlay.entrance != TextAnimation::typewriter)
        return std::nullopt;
    const int n = graphemeCount(QString::fromStdString(overlay.text));
    const double duration = std::clamp(0.4 * (overlay.end - overlay.start), 0.3, 1.2);
    const double typed = std::ceil((time - overlay.start) * n / duration);
    // Limited in floating point first: only a small whole number becomes an int.
    const double visible = std::max(1.0, std::isnan(typed) ? double(n) : std::min(double(n), typed));
    return static_cast<int>(visible);
}

const Caption* captionAt(const std::vector<Caption>& captions, double time)
{
    for (const Caption& caption : captions)
        if (caption.start <= time && time <= caption.end)
            return &caption;
    return nullptr;
}

std::optional<int> spokenWord(const Caption& caption, double time)
{
    std::string joined;
    for (std::size_t i = 0; i < caption.words.size(); ++i) {
        if (i > 0)
            joined += ' ';
        joined += caption.words[i].text;
    }
    if (caption.words.empty() || joined != caption.text)
        return std::nullopt;
    for (std::size_t i = caption.words.size(); i-- > 0;)
        if (caption.words[i].start - 0.05 <= time)
            return static_cast<int>(i);
    return std::nullopt;
}

double keyBadgeCentreY(double frameHeight, double m, double badgeHeight, const CaptionSettings& captions,
                       std::optional<double> captionHeight)
{
    double centre = 0.1 * m + badgeHeight / 2;
    if (captions.enabled && captions.y > 0.5 && captionHeight)
        centre = std::max(centre, frameHeight * (1 - captions.y) + *captionHeight / 2 + 0.03 * m + badgeHeight / 2);
    return centre;
}

void drawTextOverlays(const Canvas& frame, double time, const EditSettings& settings, TextImageCache& cache)
{
    if (!frame.valid())
        return;
    const FrameScale f = frameScale(frame);
    for (const TextOverlay& overlay : settings.texts) {
        if (!(overlay.start <= time && time <= overlay.end))
            continue;
        const double fade = clamp01(std::min(4 * (time - overlay.start), 4 * (overlay.end - time)));
        const double e = fade * fade * (3 - 2 * fade);
        const std::optional<QImage> image = cache.textImage(overlay, f.k, typewriterCharacters(overlay, time));
        if (!image)
            continue;
        double scale = 1;
        double lift = 0;
        double opacity = e;
        switch (overlay.entrance) {
        case TextAnimation::rise:
            lift = -24 * f.k * (1 - e);
            break;
        case TextAnimation::fade:
            break;
        case TextAnimation::pop: {
            const double b = std::min((time - overlay.start) / 0.35, 1.0) - 1;
            scale = 0.8 + 0.2 * (1 + 2.7 * b * b * b + 1.7 * b * b);
            break;
        }
        case TextAnimation::typewriter:
            opacity = clamp01(4 * (overlay.end - time)); // letters appear instead of fading in
            break;
        }
        const AxisMap map = centredAt(*image, scale, f.W * overlay.x, f.H * (1 - overlay.y) + lift);
        compositeOver(frame, *image, map, static_cast<float>(opacity));
    }
}

void drawCaption(const Canvas& frame, double time, const EditSettings& settings, TextImageCache& cache)
{
    const CaptionSettings& style = settings.captionStyle;
    if (!frame.valid() || !style.enabled)
        return;
    const Caption* caption = captionAt(settings.captions, time);
    if (!caption)
        return;
    const FrameScale f = frameScale(frame);
    const std::optional<int> word = style.highlightWords ? spokenWord(*caption, time) : std::nullopt;
    const std::optional<QImage> image = cache.captionImage(*caption, style, f.k, 0.84 * f.W, word);
    if (!image)
        return;
    const double opacity = clamp01(std::min((time - caption->start) / 0.1, (caption->end - time) / 0.1));
    compositeOver(frame, *image, centredAt(*image, 1, f.W / 2, f.H * (1 - style.y)), static_cast<float>(opacity));
}

void drawKeyBadge(const Canvas& frame, double time, const EditSettings& settings, const PointerData* pointer,
                  TextImageCache& cache)
{
    if (!frame.valid() || !pointer || !settings.showKeys)
        return;
    const KeyBadge* badge = pointer->key(time);
    if (!badge)
        return;
    const FrameScale f = frameScale(frame);
    const std::optional<QImage> image = cache.keyImage(badge->text, f.k);
    if (!image)
        return;
    const double grow = 0.92 + 0.08 * (time - badge->start) / 0.12;
    const double pop = grow < 1 ? grow : 1;
    const double opacity = clamp01(std::min((time - badge->start) / 0.08, (badge->end - time) / 0.2));

    std::optional<double> captionHeight;
    const CaptionSettings& style = settings.captionStyle;
    if (style.enabled && style.y > 0.5)
        if (const Caption* caption = captionAt(settings.captions, time))
            if (const std::optional<QImage> measured = cache.captionImage(*caption, style, f.k, 0.84 * f.W))
                captionHeight = measured->height();
    const double y = keyBadgeCentreY(f.H, f.m, image->height(), style, captionHeight);
    compositeOver(frame, *image, centredAt(*image, pop, f.W / 2, y), static_cast<float>(opacity));
}

void drawOverlays(const Canvas& frame, double time, const EditSettings& settings, const PointerData* pointer,
                  TextImageCache& cache)
{
    drawTextOverlays(frame, time, settings, cache);
    drawCaption(frame, time, settings, cache);
    drawKeyBadge(frame, time, settings, pointer, cache);
}

} // namespace quorbel
