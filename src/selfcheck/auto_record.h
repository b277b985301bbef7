#pragma once
// The automatic recording mode: with QUORBEL_AUTORECORD set, the started
// application records one take through the recorder's own operations (set
// up, optionally count down, record for the given length, optionally pause
// and resume, stop), reports on the take it wrote through the log and the
// optional QUORBEL_REPORT file, and quits.

#include "recording/gui_task.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quorbel {
class RecorderController;
}

namespace quorbel::Bench {

struct AutoRecordRequest {
    double seconds = 0;
    bool countdown = false;
    bool window = false;
    bool nocam = false;
    bool pause = false;
    bool trash = false;
};

// The value read: its first word the take's length, the others options in
// any order. Nothing when there is no word, or the length is not a number, is
// negative, infinite, or too long to count in nanoseconds.
std::optional<AutoRecordRequest> parseAutoRecord(const std::string& value);

// One report line: to the log, and appended to `file` when one is named (made
// when missing, written whole). A file whose text is not UTF-8 is left as it
// is; a failed write is ignored.
void reportLine(const std::string& line, const std::optional<std::filesystem::path>& file);

// Runs the mode when QUORBEL_AUTORECORD asks for it; returns at once
// otherwise. Ends with `quit`, the application's quit request, called after
// this has returned.
GuiTask<> autoRecordIfRequested(RecorderController& recorder, std::function<void()> quit);

} // namespace quorbel::Bench
