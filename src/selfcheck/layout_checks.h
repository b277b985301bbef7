#pragma once
// Checks that render a real take through the real composition: the automatic
// layout (with sample frames of every shot), the camera shapes, and vertical
// output (cards and how the visible crop moves).

#include "selfcheck/check_runner.h"

#include <filesystem>

namespace quorbel::Bench {

void layoutCheck(const std::filesystem::path& take, const std::filesystem::path& out, const Completion& done);
void shapeCheck(const std::filesystem::path& take, const std::filesystem::path& out, double time,
                const Completion& done);
void verticalCheck(const std::filesystem::path& take, const std::filesystem::path& out, const Completion& done);
// Two vertical MP4 clips of one stretch, the follow mode on and off.
void verticalClip(const std::filesystem::path& take, const std::filesystem::path& out, double start, double length,
                  const Completion& done);

} // namespace quorbel::Bench
