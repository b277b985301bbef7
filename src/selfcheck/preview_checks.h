#pragma once
// The preview and proxy checks: a take's edited composition played in the
// preview player with and without its music, and the editing copy measured
// against the full-size screen video (picture difference, seek time and the
// speed of reading composed frames).

#include "model/recording.h"
#include "selfcheck/check_runner.h"

#include <QImage>

#include <filesystem>

namespace quorbel::Bench {

// Both run on the main thread; every failure prints one line and ends the check.
void previewCheck(const Recording& take, const Completion& done);
void proxyCheck(const Recording& take, const Completion& done);

// The picture of a movie's first video track at a time, exactly, fitted into
// `fit` × `fit` (0: at its full size, the track's transform not applied).
// Throws when the movie cannot be read or has no picture there.
QImage frame(const std::filesystem::path& movie, double seconds, int fit = 320);

// A picture drawn stretched into 160 × 90 RGBA with premultiplied alpha (the
// 57,600 bytes the proxy check compares), zero where nothing is drawn.
QImage pixels(const QImage& picture);

// The mean absolute difference of two samples' bytes, over the first one's size.
double meanDifference(const QImage& a, const QImage& b);

} // namespace quorbel::Bench
