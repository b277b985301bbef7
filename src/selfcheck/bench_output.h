#pragma once
// How the harness writes its lines: whole lines on standard output, numbers in
// the C locale whatever locale the application set, "nan" never "-nan", and
// text padded by characters rather than bytes; and the clock its timings read.

#include <string>
#include <string_view>

namespace quorbel::Bench {

// `value` with `decimals` digits after the point ("%.Nf"), right-aligned in
// `width` characters when it is shorter. Not-a-number prints "nan", infinities
// "inf" and "-inf".
std::string fixed(double value, int decimals, int width = 0);

// `text` padded with spaces on the right to `width` characters (UTF-8 code
// points), never cut ("%-N@").
std::string padRight(std::string_view text, int width);

// Writes one line and a newline to standard output and flushes it, so lines
// written before the process ends abruptly are never lost. Safe to call from
// any thread; lines never interleave.
void say(std::string_view line);

// Flushes standard output and ends the process at once with `status`: no
// application shutdown runs and nothing left running is waited for.
[[noreturn]] void endProcess(int status);

// Seconds of the monotonic clock, for timings (differences) only.
double monotonicSeconds();

} // namespace quorbel::Bench
