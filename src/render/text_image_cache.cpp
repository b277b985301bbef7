#include "render/text_image_cache.h"

#include "render/caption_image.h"
#include "render/fonts.h"
#include "render/key_badge_image.h"
#include "render/text_overlay_image.h"

#include <functional>

namespace quorbel {

namespace {

using detail::hashCombine;

std::size_t hashOf(const TextKey& k)
{
    std::size_t seed = std::hash<std::string> {}(k.shown);
    hashCombine(seed, std::hash<int> {}(k.count));
    hashCombine(seed, std::hash<double> {}(k.fontSize));
    hashCombine(seed, std::hash<RGBA> {}(k.color));
    hashCombine(seed, std::hash<int> {}(static_cast<int>(k.style)));
    hashCombine(seed, std::hash<RGBA> {}(k.accent));
    hashCombine(seed, std::hash<bool> {}(k.bold));
    hashCombine(seed, std::hash<bool> {}(k.italic));
    hashCombine(seed, std::hash<std::string> {}(k.fontName));
    hashCombine(seed, std::hash<double> {}(k.scale));
    return seed;
}

std::size_t hashOf(const CaptionKey& k)
{
    std::size_t seed = std::hash<std::string> {}(k.text);
    hashCombine(seed, std::hash<std::optional<int>> {}(k.current));
    hashCombine(seed, std::hash<CaptionSettings> {}(k.style));
    hashCombine(seed, std::hash<double> {}(k.scale));
    hashCombine(seed, std::hash<double> {}(k.maxWidth));
    return seed;
}

std::size_t hashOf(const KeyImageKey& k)
{
    std::size_t seed = std::hash<std::string> {}(k.text);
    hashCombine(seed, std::hash<double> {}(k.scale));
    return seed;
}

} // namespace

std::size_t TextCacheKeyHash::operator()(const TextCacheKey& key) const noexcept
{
    std::size_t seed = key.index();
    hashCombine(seed, std::visit([](const auto& k) { return hashOf(k); }, key));
    return seed;
}

template <typename Make>
std::optional<QImage> TextImageCache::cached(const TextCacheKey& key, bool limited, Make&& make)
{
    {
        std::lock_guard guard(lock_);
        if (auto it = images_.find(key); it != images_.end())
            return it->second;
    }
    std::optional<QImage> image = make();
    std::lock_guard guard(lock_);
    // The limit is checked even when nothing was made.
    if (limited && images_.size() > limit)
        images_.clear();
    if (image)
        images_.insert_or_assign(key, *image);
    return image;
}

std::optional<QImage> TextImageCache::textImage(const TextOverlay& overlay, double scale,
                                                std::optional<int> visibleCharacters)
{
    const QString text = QString::fromStdString(overlay.text);
    const QString shown = visibleCharacters ? graphemePrefix(text, std::max(*visibleCharacters, 0)) : text;
    TextKey key {shown.toStdString(), graphemeCount(text), overlay.fontSize, overlay.color, overlay.style,
                 overlay.accent, overlay.bold, overlay.italic, overlay.fontName, scale};
    return cached(key, true, [&] { return makeTextImage(overlay, scale, visibleCharacters); });
}

std::optional<QImage> TextImageCache::keyImage(const std::string& label, double scale)
{
    return cached(KeyImageKey {label, scale}, false, [&] { return makeKeyImage(label, scale); });
}

std::optional<QImage> TextImageCache::captionImage(const Caption& caption, const CaptionSettings& style,
                                                   double scale, double maxWidth, std::optional<int> current)
{
    CaptionKey key {caption.text, current, style, scale, maxWidth};
    return cached(key, true, [&] { return makeCaptionImage(caption, style, scale, maxWidth, current); });
}

std::size_t TextImageCache::size() const
{
    std::lock_guard guard(lock_);
    return images_.size();
}

} // namespace quorbel
