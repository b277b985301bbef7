#include "platform/desktop/system_log.h"

#include <cstdio>
#include <string>

namespace quorbel::desktop {

void systemLog(std::string_view areaAndMessage)
{
    // One write per line, so lines from several threads never interleave.
    std::string line = "[Quorbel] ";
    line.append(areaAndMessage);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace quorbel::desktop
