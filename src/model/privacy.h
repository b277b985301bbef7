#pragma once
// What the editor hides: sensitive text found on screen and faces, as covers
// with a track of rectangles, and the user's choices about them.

#include "model/json_support.h"
#include "model/raw_enum.h"
#include "model/text_overlay.h"

#include <cstddef>
#include <memory_resource>
#include <string_view>
#include <unordered_set>
#include <optional>
#include <string>
#include <vector>

namespace quorbel {

enum class SensitiveKind { email, phone, card, key, phrase, face };

template <>
struct RawEnum<SensitiveKind> {
    static constexpr bool listed = true;
    static constexpr std::pair<SensitiveKind, std::string_view> table[] = {
        {SensitiveKind::email, "email"},
        {SensitiveKind::phone, "phone"},
        {SensitiveKind::card, "card"},
        {SensitiveKind::key, "key"},
        {SensitiveKind::phrase, "phrase"},
        {SensitiveKind::face, "face"},
    };
};

// How a kind is named to people ("Email", "Phone", "Card", "Key", "Phrase", "Face").
std::string_view kindTitle(SensitiveKind kind);

// One sample of a cover's track: source seconds and a rectangle of the screen
// picture in fractions (x from the left, y from the top to the rectangle's top).
struct CoverSample {
    double t = 0;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    bool operator==(const CoverSample&) const = default;
};

// One found sensitive item or face.
struct PrivacyCover {
    std::string id;
    SensitiveKind kind = SensitiveKind::email;
    std::string key;   // matched against PrivacySettings::ignored
    std::string label; // shown in the privacy panel
    double start = 0;
    double end = 0;
    std::vector<float> frames; // t, x, y, w, h per sample, in time order
    bool operator==(const PrivacyCover&) const = default;

    std::size_t sampleCount() const { return frames.size() / 5; }
    // Sample i widened to double; none for an index outside the track.
    std::optional<CoverSample> frame(std::size_t i) const;
};

struct PrivacySettings {
    bool hideSensitive = false;
    std::vector<SensitiveKind> kinds = defaultKinds();
    std::vector<std::string> phrases;
    std::vector<std::string> ignored;
    BlurStyle style = BlurStyle::blur;
    double strength = 0.7;
    std::vector<PrivacyCover> covers; // text covers of the last text scan
    bool hideFaces = false;
    std::vector<PrivacyCover> faceCovers;
    bool operator==(const PrivacySettings&) const = default;

    static std::vector<SensitiveKind> defaultKinds()
    {
        return {SensitiveKind::email, SensitiveKind::phone, SensitiveKind::card, SensitiveKind::key};
    }

    // The covers in force, in stored order: text covers when hideSensitive,
    // then face covers when hideFaces, less those whose key is ignored.
    std::vector<PrivacyCover> activeCovers() const;
    std::vector<PrivacyCover> activeTextCovers() const;
    std::vector<PrivacyCover> activeFaceCovers() const;

    // The same covers handed to `visit` one by one, without copying them: the
    // renderer asks for them on every frame. The set of ignored keys lives in a
    // buffer on the stack, so a frame costs no heap allocation unless the user
    // ignored an unusually long list of items.
    template <typename Visit>
    void forEachActiveCover(Visit&& visit) const
    {
        if (!hideSensitive && !hideFaces)
            return;
        std::byte buffer[4096];
        std::pmr::monotonic_buffer_resource arena(buffer, sizeof buffer);
        std::pmr::unordered_set<std::string_view> skip(&arena);
        skip.reserve(ignored.size());
        skip.insert(ignored.begin(), ignored.end());
        auto take = [&](const std::vector<PrivacyCover>& list) {
            for (const PrivacyCover& c : list)
                if (skip.empty() || !skip.contains(c.key))
                    visit(c);
        };
        if (hideSensitive)
            take(covers);
        if (hideFaces)
            take(faceCovers);
    }
};

Json encodeJson(const PrivacyCover& c);
Json encodeJson(const PrivacySettings& p);
// Strict: every key required; "frames" a whole number of float samples.
std::optional<PrivacyCover> decodePrivacyCover(const Json& j);
// Lenient per key; std::nullopt only when `j` is not an object. Keys that were
// present but unreadable are added to `fellBackKeys` when given.
std::optional<PrivacySettings> decodePrivacySettings(const Json& j, std::vector<std::string>* fellBackKeys = nullptr);

} // namespace quorbel
