#pragma once
// The system log of the capture layer: "[Quorbel] " + area + message on
// stderr, one whole line per call.

#include <cstdio>
#include <string>

namespace quorbel::capture {

inline void logLine(const std::string& line)
{
    std::fprintf(stderr, "[Quorbel] %s\n", line.c_str());
    std::fflush(stderr);
}

} // namespace quorbel::capture
