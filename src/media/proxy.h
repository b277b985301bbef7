#pragma once
// The editing proxy: a smaller H.264 copy of a take's screen video,
// "proxy.mov", used for the picture while editing.

#include "model/recording.h"

#include <filesystem>
#include <optional>

namespace quorbel {

namespace Proxy {

// The size of the copy for a source of w × h: the longer side at most 1920,
// never larger than the source, both sides even. std::nullopt for a size that
// is zero, negative or not finite.
std::optional<std::pair<int, int>> copySize(double w, double h);

// "proxy.mov" of the take when it is not older than "screen.mov".
std::optional<std::filesystem::path> existing(const Recording& recording);

// Writes the copy under a temporary name of its own and moves it over
// "proxy.mov" in one rename when complete. One making per take at a time: a
// call while one runs waits for it and ends as it ends. Throws QuorbelError
// (or the media layer's error); a failed making leaves any previous copy as
// it was.
void make(const Recording& recording);

} // namespace Proxy

} // namespace quorbel
