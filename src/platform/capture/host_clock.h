#pragma once
// The host clock every capture stamp is taken on: CLOCK_MONOTONIC in seconds.
// Screen frames, audio, camera frames, pointer samples, clicks and keys all
// use it, so they can be laid on one timeline afterwards.

#include <cerrno>
#include <ctime>

namespace quorbel::capture {

inline double hostTime()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Sleeps until the host clock reaches `deadline` (absolute, so a late wake
// does not push every later deadline back).
inline void sleepUntilHostTime(double deadline)
{
    if (!(deadline > 0))
        return;
    timespec ts {};
    ts.tv_sec = static_cast<time_t>(deadline);
    ts.tv_nsec = static_cast<long>((deadline - static_cast<double>(ts.tv_sec)) * 1e9);
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

} // namespace quorbel::capture
