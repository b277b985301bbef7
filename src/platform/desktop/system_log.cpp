#include "platform/desktop/system_log.h"

#include <cstdio>
#include <mutex>
#include <string>

#include <syslog.h>

namespace quorbel::desktop {

void systemLog(std::string_view areaAndMessage)
{
    // One write per line, so lines from several threads never interleave.
    std::string line = "[Quorbel] ";
    line.append(areaAndMessage);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    // And the system log, where a daemon listens (nothing happens where none does).
    static std::once_flag opened;
    std::call_once(opened, [] { openlog("Quorbel", LOG_PID, LOG_USER); });
    line.pop_back();
    syslog(LOG_NOTICE, "%s", line.c_str());
}

} // namespace quorbel::desktop
