#pragma once
// The process's last words: when it dies of SIGSEGV, SIGBUS, SIGFPE, SIGILL or
// SIGABRT (an uncaught exception ends in SIGABRT), a plain-text report
// "Quorbel-<unix time>-<pid>.crash" is left in a folder, for the next start
// to offer. The process still dies of the same signal afterwards.
//
// The report is written under a hidden name (".Quorbel-….crash") and renamed
// once complete, so a reader never sees half of one. Its lines, in order:
//   Process: Quorbel [<pid>]
//   Version: <version>
//   Time: <unix time>
//   Signal: <SIGSEGV…>
//   Fault address: 0x…            (faults the processor raised)
//   Exception: <type>: <what()>   (an uncaught exception)
//   Crashed thread <thread id>:
//   <i> <module file name> <symbol>+0x<offset> | 0x<offset in module>
// Modules are named by file name only: no folder of the user's reaches a report.

#include <filesystem>
#include <string_view>

namespace quorbel::desktop {

// Installs the handlers; call first thing in main(), before any thread starts.
// `folder` must exist; nothing here creates it, since the handler may not
// allocate. The handler runs on an alternate stack of the calling thread, so
// that thread's stack overflow is reported too; other threads report on their
// own stacks. Calling it again points later reports at the new folder.
void installCrashHandler(const std::filesystem::path& folder, std::string_view version);

} // namespace quorbel::desktop
