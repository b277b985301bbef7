#pragma once
// The program's log: one line per message on standard error and in the system
// log, "[Quorbel] " followed by the area the message comes from and the
// message ("Editor: loading …", "Trash: …").

#include <string_view>

namespace quorbel::desktop {

void systemLog(std::string_view areaAndMessage);

} // namespace quorbel::desktop
