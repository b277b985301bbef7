#pragma once
// Crash reports: the handler that writes one when the process dies, and the
// offer, on the next start, to send a summary of the newest one through the
// feedback form or to show it in the file manager.

#include "services/feedback.h"

#include <QString>

#include <filesystem>

namespace quorbel {

// "DiagnosticReports" in the application's data folder, where the handler
// writes and the reporter looks.
std::filesystem::path crashReportsFolder();

// Installs the crash handler (platform/desktop/crash_handler.h) writing into
// crashReportsFolder(), which it creates. Call first thing in main(): it names
// the application "Quorbel" when nothing has named it yet, so the folder is
// the one the running application will look in.
void installCrashHandler();

namespace CrashReporter {

// Offers the newest report of Quorbel newer than the one last offered, once
// ("crash.lastSeen", written to disk before asking). The very first start
// offers nothing: it only notes the time.
void checkOnLaunch();
// The same, sending through `form`.
void checkOnLaunch(const Feedback::Form& form);

// A few lines of the report at `file`, at most `limit` characters (then cut,
// with "\n…"). A report whose second line on is a JSON object gives its
// exception, termination, notes and the crashed thread's first 12 frames;
// any other text (the handler's .crash reports) its first 30 non-empty lines.
// Empty when the file can't be read as UTF-8.
QString summary(const std::filesystem::path& file, int limit);

} // namespace CrashReporter
} // namespace quorbel
