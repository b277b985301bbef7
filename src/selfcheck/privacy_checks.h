#pragma once
// The privacy checks on a real take: how long the text and face scans take
// and what they find, and whether anything is still readable (or a face still
// findable) in an export drawn with the covers compared with one without.
// Also the timing of the text recognition with several worker counts.

#include "model/privacy.h"
#include "model/recording.h"
#include "selfcheck/check_runner.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quorbel::Bench {

void scanTimeCheck(const std::string& movie, const Completion& done);
void faceCheck(const std::filesystem::path& take, const std::filesystem::path& out, const Completion& done);
void privacyCheck(const std::filesystem::path& take, const std::vector<std::string>& phrases,
                  const std::filesystem::path& out, const Completion& done);

// Reads one exported file back and prints what it finds; may throw.
using Recheck = std::function<void(const std::string& label, const std::filesystem::path& file)>;

// Exports the whole take with the default look twice — "hidden.mp4" with the
// covers, "plain.mp4" with `switchOff` turned off — re-reads "plain.mp4" then
// "hidden.mp4", and writes a picture of "hidden.mp4" every second. Every
// failure prints "<name> failed: …" and ends the pass; `done` is called last.
void coverExportPass(const Recording& take, const std::filesystem::path& out, const PrivacySettings& privacy,
                     bool PrivacySettings::*switchOff, const std::string& name, const Recheck& recheck,
                     const Completion& done);

// The name of the picture of "hidden.mp4" at `t` seconds ("hidden-00.5.png").
std::string hiddenPictureName(double t);
// The times of those pictures for a take of `duration` seconds: 0.5, 1.5, …
// below the duration.
std::vector<double> hiddenPictureTimes(double duration);

} // namespace quorbel::Bench
