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

// Encoder speed presets; the bit rate, not the preset, sets the size, so a
// faster preset costs a little quality at that size. x264 "superfast" is the
// fastest that keeps CABAC, B-frames, 8×8 transforms and the deblocking filter:
// on a 1080p60 export it needs about 40 % less encoder time than "veryfast"
// for some 0.35 dB less PSNR, while "ultrafast" loses 1–3 dB (and text edges
// show it) for half of superfast's encoder time. The encoder shares the cores
// with decoding and drawing: from three processors on, superfast keeps a
// 1080p60 export faster than real time; on two or fewer only ultrafast does,
// with 8×8 transforms turned back on so that the stream stays High profile.
// x265 is several times slower than x264 at any preset, so HEVC takes its
// fastest.
struct EncoderSpeed {
    const char* preset;
    const char* params; // x264 options over the preset, "key=value:…"; may be empty
};
EncoderSpeed h264Speed(int processors);
inline constexpr const char* kHEVCPreset = "ultrafast";

// Writes `base` as edited by `settings` to `to`. `audioMix` shapes the audio
// tracks' volume (none: every track at full volume). A stop requested on
// `cancel` cancels the export.
//
// Throws, in the order the checks are made:
// - QuorbelError "Export is not available for this take." (no video to read,
//   or a video that covers no time: no frame to write), before any file is made;
// - the media layer's error (av::MediaError) when the file cannot be created;
// - QuorbelError "This computer can't encode a video this size." (encoder refused);
// - QuorbelError "Export could not read this take." / "Export could not write
//   the video." when reading or writing does not start;
// - CancellationError when a stop was requested on `cancel`;
// - the media layer's error when a source cannot be read, else QuorbelError
//   "Export stopped while reading the take." (also when a frame could not be
//   drawn: such a frame is never written);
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
