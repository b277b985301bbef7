#include "app/shell_hooks.h"

#include "platform/desktop/system_log.h"

#include <string>

namespace quorbel {

void logNotBuilt(std::string_view area) { desktop::systemLog(std::string(area) + ": not built yet"); }

} // namespace quorbel
