#pragma once
// The teleprompter matching check: the script matcher fed six fixed heard
// texts, then a take's recorded voice recognised live (as the teleprompter
// hears a reader) against a script made of the take's own transcript with
// one sentence put in the middle that the speaker never says: how far the
// matcher got, whether it ever went back, and where it stood as it passed
// each block of ten script words.

#include "model/recording.h"
#include "selfcheck/check_runner.h"

namespace quorbel::Bench {

// Runs on the main thread; recognition runs on a thread of its own and hands
// every text to the main thread. A recognition that cannot run (no model, no
// readable sound) prints a failure line before the last line.
void prompterCheck(const Recording& take, const Completion& done);

} // namespace quorbel::Bench
