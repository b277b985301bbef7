#include "platform/av/cpu_count.h"

#include <algorithm>
#include <thread>

#include <sched.h>

namespace quorbel::av {

int availableCpuCount()
{
    static const int count = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof(set), &set) == 0) {
            const int n = CPU_COUNT(&set);
            if (n > 0)
                return n;
        }
        return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    }();
    return count;
}

} // namespace quorbel::av
