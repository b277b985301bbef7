#include "platform/av/cpu_features.h"

#include <cstdlib>
#include <cstring>

namespace quorbel::av {

bool cpuHasAvx2()
{
    static const bool yes = [] {
        const char* off = std::getenv("QUORBEL_NO_AVX2");
        if (off && std::strcmp(off, "1") == 0)
            return false;
#if defined(__x86_64__) && defined(__GNUC__)
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
        return false;
#endif
    }();
    return yes;
}

} // namespace quorbel::av
