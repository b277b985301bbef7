#include "services/report_hooks.h"

#include "services/crash_reporter.h"
#include "services/feedback.h"

namespace quorbel {

void installCrashAndFeedback(ShellHooks& hooks)
{
    hooks.services.openFeedback = [](std::optional<FeedbackKind> kind, std::optional<QString> crash) {
        Feedback::open(kind, crash);
    };
    hooks.services.openReview = [] { Feedback::openReview(); };
    hooks.services.checkForCrashReport = [] { CrashReporter::checkOnLaunch(); };
}

} // namespace quorbel
