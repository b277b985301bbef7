#pragma once
// The speech of a take as timed words, recognised on this machine.
//
// The audio is never recognised whole: it is cut into pieces of at most 50 s
// that overlap by 2 s; each piece is written to a temporary M4A file, read back
// and recognised, one after another; neighbouring pieces meet in the middle of
// their overlap. Only one piece file exists at any time and none outlives the
// call, whichever way it ends.

#include "model/recording.h"
#include "model/recording_meta.h"
#include "model/time_map.h"
#include "model/transcript.h"
#include "platform/av/av_support.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quorbel::Transcriber {

// The pieces of a source of `duration` seconds, on media ticks of 1/600 s:
// 120 s gives 0–50, 48–98, 96–120; 50.5 s gives 0–50, 48–50.5; 50 s one piece.
std::vector<Span> pieces(double duration);

// Stands in for the punctuation the recogniser does not add: "i" and its
// forms get a capital; a word followed by a pause of 0.6 s or more, and the
// last word, end with "."; the first word and each word after such a full
// stop start with a capital.
void punctuate(std::vector<TranscriptWord>& words);

// The words of the first audio track of `source`, every time moved by
// `offset` seconds, numbered 0, 1, 2… With a script, the recogniser favours
// its wording. Throws QuorbelError "Speech recognition isn't available right
// now.", "This take has no audio to transcribe." (no length), "Couldn't read
// the audio of this take." (no audio track, or a piece that cannot be
// written), "No speech was found in this take."; the media layer's error when
// the file cannot be opened; CancellationError when a stop is requested
// before or while a piece is written (a recognition that runs is finished
// first; when it was the last piece's, the words are returned). A take's
// files are read as movies; `format` lets other sound and video files in.
std::vector<TranscriptWord> recognize(const std::filesystem::path& source, double offset,
                                      const std::optional<std::string>& script = std::nullopt,
                                      std::stop_token cancel = {},
                                      av::InputFormat format = av::InputFormat::movie);

// The take's words on its source timeline: from "capture.mov" when it has
// sound (moved by the capture offset), else from "screen.mov"; the
// teleprompter's script, when one is stored, guides the recogniser. A take in
// which no speech is found gives a transcript without words. Throws
// QuorbelError "This take has no audio to transcribe." when neither has sound,
// the media layer's error when the chosen file cannot be opened, and what
// recognize() throws for any other reason.
Transcript transcribe(const Recording& recording, const RecordingMeta& meta,
                      std::stop_token cancel = {});

// The teleprompter's stored script ("prompter.script"), when not empty.
std::optional<std::string> storedScript();

} // namespace quorbel::Transcriber
