#pragma once
// The take record ("meta.json"): when the take was made, how the camera file
// lines up with the screen file, and the pointer and keyboard log.

#include "model/json_support.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorbel {

// One pointer position: seconds on the screen file's timeline, x from the left
// and y from the top as fractions of the recorded area (not clamped).
struct CursorSample {
    double t = 0;
    double x = 0;
    double y = 0;
    bool operator==(const CursorSample&) const = default;
};

// One press of the left mouse button, at the pointer's position.
struct ClickEvent {
    double t = 0;
    double x = 0;
    double y = 0;
    bool operator==(const ClickEvent&) const = default;
};

// One keyboard shortcut: the badge text (modifier glyphs, then the key's name).
struct KeyPress {
    double t = 0;
    std::string label;
    bool operator==(const KeyPress&) const = default;
};

struct RecordingMeta {
    Date created = dateNow();
    double captureOffset = 0; // camera file start minus screen file start
    std::vector<ClickEvent> clicks;
    std::vector<CursorSample> cursor;
    bool cursorHidden = false; // true: the pointer is not in the screen picture
    std::vector<KeyPress> keys;
    std::vector<double> typing; // plain typing key presses
    bool operator==(const RecordingMeta&) const = default;

    static constexpr const char* fileName = "meta.json";

    // The record of a take folder; std::nullopt when "meta.json" is missing,
    // unreadable, not JSON or not an object.
    static std::optional<RecordingMeta> read(const std::filesystem::path& folder);
    // The `created` that read(folder) would give, without decoding the rest of
    // the record when "created" is its first key (as this program writes it):
    // listing the takes must not parse hours of pointer samples per take.
    static std::optional<Date> readCreated(const std::filesystem::path& folder);
    // Writes "meta.json" whole. Throws QuorbelError when the record cannot be
    // encoded or the file cannot be written; nothing is written then.
    void write(const std::filesystem::path& folder) const;
};

// Strict element codecs: every key present with its type.
Json encodeJson(const CursorSample& s);
Json encodeJson(const ClickEvent& c);
Json encodeJson(const KeyPress& k);
std::optional<CursorSample> decodeCursorSample(const Json& j);
std::optional<ClickEvent> decodeClickEvent(const Json& j);
std::optional<KeyPress> decodeKeyPress(const Json& j);

// The whole record. Throws QuorbelError when `created` or `captureOffset` is
// not finite; array elements holding a non-finite number are left out.
Json encodeJson(const RecordingMeta& m);
std::string encode(const RecordingMeta& m);

// Lenient per key; std::nullopt only when the text is not JSON or its top level
// is not an object.
std::optional<RecordingMeta> decodeRecordingMetaJson(const Json& j);
std::optional<RecordingMeta> decodeRecordingMeta(std::string_view bytes);

} // namespace quorbel
