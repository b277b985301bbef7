#pragma once
// The reel check: one frame of a take rendered as a vertical export frame,
// then each short-video platform's overlay drawn over it, one PNG per
// platform, for judging by eye what the platforms' controls cover.

#include "model/locked.h"
#include "model/recording.h"
#include "selfcheck/check_runner.h"

#include <QImage>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorbel::Bench {

using FrameBox = std::shared_ptr<Locked<std::optional<QImage>>>;

// The background body: renders the frame (at 75 s, or at the value's third
// part) into `frame`, or prints why it could not; then calls `done`.
void reelCheck(const Recording& take, const std::vector<std::string>& parts, const FrameBox& frame,
               const Completion& done);

// The main-thread step: writes reel-off.png (the bare frame), then the
// instagram, tiktok and youtube overlays over it, 780 × 1386 each, into
// `out`. A file that cannot be written is reported and the rest still are.
void writeReelOverlays(const QImage& frame, const std::filesystem::path& out);

} // namespace quorbel::Bench
