#pragma once
// The renderer's shared cache of text-overlay, caption and key-badge images.
//
// One dictionary holds the three kinds under keys that never equal one another.
// Text-overlay and caption inserts empty it whole first when it holds more than
// 128 entries; key-badge inserts never do. The owner's lock guards it and is held
// only for a look-up or a store: images are drawn with it released, so two
// threads missing on one key both draw and the later store wins.

#include "model/captions.h"
#include "model/text_overlay.h"

#include <QImage>

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

namespace quorbel {

struct TextKey {
    std::string shown; // the text as drawn: a prefix while a typewriter entrance runs
    int count = 0;     // user-perceived characters of the whole text
    double fontSize = 0;
    RGBA color;
    TextStyle style = TextStyle::plain;
    RGBA accent;
    bool bold = false;
    bool italic = false;
    std::string fontName;
    double scale = 0;
    bool operator==(const TextKey&) const = default;
};

struct CaptionKey {
    std::string text;
    std::optional<int> current; // the highlighted word
    CaptionSettings style;
    double scale = 0;
    double maxWidth = 0;
    bool operator==(const CaptionKey&) const = default;
};

struct KeyImageKey {
    std::string text;
    double scale = 0;
    bool operator==(const KeyImageKey&) const = default;
};

using TextCacheKey = std::variant<TextKey, CaptionKey, KeyImageKey>;

struct TextCacheKeyHash {
    std::size_t operator()(const TextCacheKey& key) const noexcept;
};

class TextImageCache {
public:
    static constexpr std::size_t limit = 128;

    // `lock` is the owner's one lock over all its caches; it must outlive this.
    explicit TextImageCache(std::mutex& lock) : lock_(lock) {}

    std::optional<QImage> textImage(const TextOverlay& overlay, double scale,
                                    std::optional<int> visibleCharacters = std::nullopt);
    std::optional<QImage> keyImage(const std::string& label, double scale);
    std::optional<QImage> captionImage(const Caption& caption, const CaptionSettings& style, double scale,
                                       double maxWidth, std::optional<int> current = std::nullopt);

    std::size_t size() const;

private:
    template <typename Make>
    std::optional<QImage> cached(const TextCacheKey& key, bool limited, Make&& make);

    std::mutex& lock_;
    std::unordered_map<TextCacheKey, QImage, TextCacheKeyHash> images_;
};

} // namespace quorbel
