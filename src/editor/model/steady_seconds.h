#pragma once

#include <chrono>

namespace quorbel {

// Seconds on the steady clock, for durations and intervals the editor logs or waits out.
inline double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace quorbel
