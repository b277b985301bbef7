#pragma once
// Running a check's body and waiting for it on the main thread, then ending
// the process. The main thread stays inside these calls for the whole check.

#include "selfcheck/bench.h"

#include <exception>
#include <functional>
#include <string_view>

namespace quorbel::Bench {

// Called by a body as the last step of every path, success or failure: sets
// the done flag (or signals the semaphore). Calling it again does nothing.
using Completion = std::function<void()>;
using Body = std::function<void(const Completion& done)>;

// Runs `body` as `mode` says, waits for it, runs `then` (when given) on the
// main thread and ends the process: status 1 when a failure line was printed,
// 2 when a part was not built yet, else 0.
[[noreturn]] void runAndEnd(RunMode mode, Body body, const std::function<void()>& then = {});

// Prints "<check> failed: <description>" and marks the run as failed.
void reportFailure(std::string_view check, const std::exception& error);
void reportFailure(std::string_view check, std::string_view description);
bool failureReported();

// Marks the run as having met a part that is not built yet: the process then
// ends with status 2 (unless a failure line was printed).
void markNotBuilt();

// The error's description as the harness prints it.
std::string describe(const std::exception& error);
// The unqualified name of the error's type, as a line names it
// ("CancellationError", "MediaError", "QuorbelError", …).
std::string errorTypeName(const std::exception& error);

} // namespace quorbel::Bench
