#pragma once
// Writing an edited take as an MP4 file: every frame drawn by a frame renderer
// of the export's own through the export video composition, the take's audio
// mixed, H.264 High (or HEVC tagged 'hvc1') with BT.709 tags and AAC 48 kHz
// stereo at 160 kbit/s, the index at the front of the file.
//
// Usage (on a background thread; the call blocks until the file is done):
//
//   std::stop_source cancel; // cancel.request_stop() from any thread
//   CompositionBuilder::exportMP4(base, settings, "/path/out.mp4", mix,
//                                 [](double p) { ... }, cancel.get_token());
//
// The file is written under a temporary name beside the destination and moved
// over it only once it is complete: a destination that already exists stays
// untouched until then, and a failed or cancelled export leaves nothing behind.

#include "export/export_errors.h"
#include "model/edit_settings.h"
#include "pipeline/composition_builder.h"
#include "pipeline/video_composition.h"
#include "platform/av/audio_mix.h"
#include "platform/av/media_writer.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace quorbel {

// Called with values between 0 and 1 that only rise: min(t / duration, 1)
// after each video frame written (t its output time), and 1.0 once, only after
// the file is complete. May be called from any thread; should return quickly.
using ExportProgress = std::function<void(double)>;

namespace CompositionBuilder {

// The encoder's preset and the options over it, by processor count. The bit
// rate fixes the file's size; the setting decides how much of the picture that
// size keeps and what it costs in time. Chosen with scripts/bench_quality.sh
// on screen-like 1920 × 1080 60 fps sources of 10 s (a scrolling document with
// a moving window and pointer, a code editor being typed in, an application
// playing a video), PSNR-Y in dB against the lossless source at "balanced",
// H.264 under the export's rate cap (see exportVideoSettings):
//
//   setting                                          document  code  video
//   x264 superfast (the earlier one, >= 3; no cap)      45.9   55.2   36.8
//   x264 ultrafast 8x8dct (the earlier one, <= 2)       44.5   61.2   34.2
//   x264 veryfast                                       53.3   64.0   37.4
//   H.264, 3 processors and more                        56.3   71.1   37.0
//   H.264, 1 or 2 processors                            56.1   78.6   35.3
//   x265 ultrafast (the earlier HEVC)                   37.4   46.8   35.8
//   HEVC (below), at its lower bit rate                 45.4   54.1   36.4
//
// x264's adaptive quantisation moves bits from the sharp edges of text to flat
// areas, and without the macroblock tree nothing is spent on what later frames
// reuse (a page that scrolls on, a window that stays): under the cap the tree
// is what keeps a still screen crisp. Ultrafast has the one off already; with
// the tree, CABAC, B-frames and the cheapest sub-pixel refinement added it
// keeps 3–7 dB more of a document or code than veryfast and stays within
// 0.5 dB of it on video (High profile either way). A whole 10 s export with
// every processor took 0.88–1.14 times as long as with superfast.
// On two processors the export's drawing takes most of the processors' time:
// no setting kept a 10 s export in real time on the (busy) measuring machine,
// the fastest included (30–47 frames a second), and B-frames with sub-pixel
// refinement added a tenth to the export's processor time there, so small
// machines go without them (1.6 dB less on video, none on text).
// x265 is several times slower than x264 at any preset; its "ultrafast" works
// in coding units no smaller than 16 × 16, which smear small text. "superfast"
// goes down to 8 × 8 with a better motion search: 7–8 dB more on text for about
// the same processor time. Even so HEVC stays below H.264 on text at its 1.6
// times lower bit rate: x265 has no tools for screen content, and the presets
// that come closer ("veryfast" on) cost still more of an export that already
// takes about three times as long as an H.264 one.
struct EncoderSetting {
    const char* preset;
    const char* params; // x264/x265 options over the preset, "key=value:…"; may be empty
};
EncoderSetting h264Setting(int processors);
EncoderSetting hevcSetting(int processors);

// The video input of an export of `settings` at `width` × `height` on a
// machine whose export may use `processors` processors. H.264 caps its rate at
// the average over a buffer of one second's bits, so that a short export holds
// the size it was promised.
av::VideoEncoderSettings exportVideoSettings(const EditSettings& settings, int width, int height, int processors);

// Writes `base` as edited by `settings` to `to`. `audioMix` shapes the audio
// tracks' volume (none: every track at full volume). A stop requested on
// `cancel` cancels the export.
//
// Throws, in the order the checks are made:
// - QuorbelError "Export is not available for this take." (no video to read,
//   or a video that covers no time: no frame to write), before any file is made;
// - the media layer's error (av::MediaError) when the file cannot be created;
// - QuorbelError "This computer can't encode a video this size." (encoder refused);
// - QuorbelError "Export could not read this take." when reading does not
//   start, the writer's error (av::MediaError) when writing does not;
// - CancellationError when a stop was requested on `cancel`;
// - the media layer's error when a source cannot be read, else QuorbelError
//   "Export stopped while reading the take." (also when a frame could not be
//   drawn: such a frame is never written), its cause in the log;
// - the writer's error, else QuorbelError "Export could not finish the video.".
// A refused audio track is no failure: the file is written without sound.
void exportMP4(const BaseComposition& base, const EditSettings& settings, const std::filesystem::path& to,
               const std::optional<av::AudioMix>& audioMix, const ExportProgress& progress,
               std::stop_token cancel = {});
// The same with the frames of `video`, a video composition of `base` made
// beforehand: its instruction's renderer draws every frame.
void exportMP4(const BaseComposition& base, const VideoComposition& video, const EditSettings& settings,
               const std::filesystem::path& to, const std::optional<av::AudioMix>& audioMix,
               const ExportProgress& progress, std::stop_token cancel = {});

} // namespace CompositionBuilder

} // namespace quorbel
