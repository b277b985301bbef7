#pragma once
// Plugs the crash reporter and the feedback links into the shell.

#include "app/shell_hooks.h"

namespace quorbel {

// Fills `openFeedback`, `openReview` and `checkForCrashReport`.
void installCrashAndFeedback(ShellHooks& hooks);

} // namespace quorbel
