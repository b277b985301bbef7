#pragma once
// Seconds as minutes, seconds and tenths ("1:05.3"), the time text of the
// toolbar, the editor and its panels.

#include <QString>

namespace quorbel {

// "%d:%02d.%d": minutes (never wrapped into hours), seconds, tenths; each part
// truncated, never rounded. A negative time or one that is not a number reads
// 0:00.0. A time too long to count in whole seconds (infinity among them)
// reads "∞".
QString formatTime(double seconds);

} // namespace quorbel
