#pragma once
// The frame timing of a movie file: how many pictures, over how long, at
// what mean rate, how many gaps longer than 50 ms and the longest gap.

#include <filesystem>
#include <string>
#include <vector>

namespace quorbel::Bench {

// "%d frames in %.1f s = %.1f fps, %d gaps > 50 ms, longest %.0f ms", or
// "too few frames" (fewer than two), or "no video" (no file, no video track,
// a track that cannot be read). Reads the stored samples' times, decoding
// nothing.
std::string frameStats(const std::filesystem::path& movie);

// The same text for a list of picture times in seconds, in any order.
std::string frameStatsText(std::vector<double> times);

} // namespace quorbel::Bench
