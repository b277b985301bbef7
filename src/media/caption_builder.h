#pragma once
// Captions made from the transcript's words, read from subtitle files (SRT,
// WebVTT) or a plain-text script, and written out as SRT.
//
// Caption times are source times. SRT text carries output times (after trims
// and cuts): srt() maps source to output itself; parseTimed() returns the
// file's times as written, for the caller to map back.
//
// Characters are counted as a reader sees them (graphemes); trimming removes
// Unicode space separators and tabs at both ends, never line breaks; words
// are split at the plain space only. Nothing here fails: input that yields
// nothing yields an empty list, an empty text or no time.

#include "model/captions.h"
#include "model/time_map.h"
#include "model/transcript.h"

#include <optional>
#include <string>
#include <vector>

namespace quorbel::CaptionBuilder {

// One cue of a subtitle file, times as written.
struct TimedLine {
    double start = 0;
    double end = 0;
    std::string text;
    bool operator==(const TimedLine&) const = default;
};

// Groups words into captions: a word joins while it starts at most 0.6 s
// after the last one ends, the caption holds at most 6 words before it, the
// joined text stays within 40 characters, and the caption does not already
// hold 3 or more words ending in a sentence mark. Each caption holds 0.35 s
// past its last word, less when the next one starts sooner.
std::vector<Caption> fromWords(const std::vector<TranscriptWord>& words);

// "00:01:02,500", "01:02.5" or "7" as seconds; the first space-separated
// token only (WebVTT cue settings fall away); plain decimal numbers only.
std::optional<double> parseTime(const std::string& text);

// The cues of SRT or WebVTT text, in file order; headers, notes and cues
// without valid times or text fall away.
std::vector<TimedLine> parseTimed(const std::string& text);

// A script's caption lines: each line cut into sentences, each sentence into
// groups of at most 7 words.
std::vector<std::string> scriptLines(const std::string& text);

// Lines timed by the words: shared out in proportion to the lines' word
// counts (each line at least one word while words remain).
std::vector<Caption> align(const std::vector<std::string>& lines, const std::vector<TranscriptWord>& words);

// Lines spread over the kept time in proportion to their characters.
std::vector<Caption> distribute(const std::vector<std::string>& lines, const TimeMap& map);

// The captions as SRT text on the output timeline.
std::string srt(const std::vector<Caption>& captions, const TimeMap& map);

// "%02d:%02d:%02d,%03d" of hours (unbounded), minutes, seconds and
// milliseconds; negative times as 0.
std::string stamp(double seconds);

// Helpers shared with the editor's caption commands.
std::size_t characterCount(const std::string& text);
std::string trimmed(const std::string& text);

} // namespace quorbel::CaptionBuilder
