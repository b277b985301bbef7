#pragma once
// The take's background music.

#include "model/json_support.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorbel {

struct MusicSettings {
    std::string file;            // plain name of a file inside the take folder
    std::string title;           // the name shown
    double start = 0;            // source seconds
    std::optional<double> end;   // absent: plays to the end of the take
    double volume = 0.3;
    bool duck = true;
    bool fade = true;
    bool operator==(const MusicSettings&) const = default;
};

// True for a name that stays inside the take folder: not empty, not "." or
// "..", no '/' and no NUL.
bool isPlainFileName(std::string_view name);

Json encodeJson(const MusicSettings& m);
// Lenient but for "file", which must be a plain file name. Keys that were
// present but unreadable are added to `fellBackKeys` when given.
std::optional<MusicSettings> decodeMusicSettings(const Json& j, std::vector<std::string>* fellBackKeys = nullptr);

} // namespace quorbel
