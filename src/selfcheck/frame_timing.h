#pragma once
// The benchmark's measuring instrument: every output frame of a composition
// pulled through the real compositor and frame renderer, with no encoder and
// no display behind it.

#include "model/edit_settings.h"
#include "pipeline/composition_builder.h"

#include <cstddef>
#include <cstdint>

namespace quorbel::Bench {

// Frames per second of wall-clock time for rendering every frame of `base`
// with `settings`, at preview size and rate (long side 1280, 30 fps) or at
// export size and rate (short side = exportHeight, 60 fps), with a renderer
// of its own. Sets lastCPUms(); with QUORBEL_HASH = "1" prints
// "  frames %d hash %016llx". Throws when a frame cannot be read or drawn
// (after the hash line; lastCPUms() then keeps its value).
double time(const BaseComposition& base, const EditSettings& settings, bool preview);

// CPU milliseconds (all threads of the process) per frame of the last timing
// run that succeeded; 0 before any.
double lastCPUms();

// The frame hash: 64-bit FNV over every 97th byte, its two lowest bits dropped.
inline constexpr std::uint64_t kHashStart = 14695981039346656037ULL;
inline constexpr std::uint64_t kHashPrime = 1099511628211ULL;
inline constexpr std::size_t kHashStride = 97;
std::uint64_t hashBytes(std::uint64_t hash, const std::uint8_t* bytes, std::size_t count);

// User plus system CPU time of the whole process, in seconds.
double processCPUSeconds();

} // namespace quorbel::Bench
