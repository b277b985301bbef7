#pragma once
// The transcription check: the words of one audio or video file, with their
// start times, written beside it as "<file name>.words.txt".

#include "selfcheck/check_runner.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quorbel {
struct TranscriptWord;
}

namespace quorbel::Bench {

// "%.2f\t%s" per word, joined by newlines, no final newline.
std::string wordsText(const std::vector<TranscriptWord>& words);

// "<input>.words.txt" beside the input.
std::filesystem::path wordsFile(const std::filesystem::path& input);

// Recognises the file (offset 0) and writes its words file, or "ERROR " and
// the error's description; prints nothing. A failed write is ignored.
void transcribeCheck(const std::filesystem::path& input, const Completion& done);

} // namespace quorbel::Bench
