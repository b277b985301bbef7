#pragma once
// Seconds as minutes, seconds and tenths ("1:05.3"), the time text of the
// toolbar, the editor and its panels; the short length label of the editor
// ("12.3s", "1:15"); and the editor's timecode ("01:01:15").

#include <QString>

namespace quorbel {

// "%d:%02d.%d": minutes (never wrapped into hours), seconds, tenths; each part
// truncated, never rounded. A negative time or one that is not a number reads
// 0:00.0. A time too long to count in whole seconds (infinity among them)
// reads "∞".
QString formatTime(double seconds);

// Under a minute "%.1fs" ("12.3s", 59.96 gives "60.0s"); from a minute on
// "%d:%02d" of the whole minutes and the seconds left, truncated ("1:15",
// "62:05": never hours). Not a number reads "0.0s"; a length too long to count
// in whole seconds (infinity among them) "∞".
QString formatSeconds(double seconds);

// "%02d:%02d:%02d": minutes (never wrapped into hours), seconds and frames at
// 30 a second, each truncated. Negative and not-a-number read 00:00:00; a time
// too long to count in whole seconds (infinity among them) reads as the longest
// countable one.
QString formatTimecode(double seconds);

} // namespace quorbel
