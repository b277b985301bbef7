#include "export/mp4_export.h"

#include "export/yuv_conversion.h"
#include "pipeline/video_composition_reader.h"
#include "platform/av/composition_reader.h"
#include "platform/av/cpu_count.h"
#include "platform/av/media_writer.h"
#include "platform/av/pending_file.h"
#include "platform/av/video_frame_pool.h"
#include "platform/av/writer_pump.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quorbel::CompositionBuilder {

namespace {

constexpr const char* kNotAvailable = "Export is not available for this take.";
constexpr const char* kCannotEncode = "This computer can't encode a video this size.";
constexpr const char* kCannotRead = "Export could not read this take.";
constexpr const char* kStoppedReading = "Export stopped while reading the take.";
constexpr const char* kCannotFinish = "Export could not finish the video.";

constexpr int kAudioRate = 48000;
constexpr int kAudioChannels = 2;
constexpr int kAudioBlock = 1024; // sample frames handed to the writer at a time
// Samples made ahead of the encoder: enough to cover an uneven frame, few
// enough to hold little memory.
constexpr std::size_t kQueuedPictures = 2;
constexpr std::size_t kQueuedBlocks = 8;

// A picture for the video input with its time.
struct VideoSample {
    av::VideoFramePtr picture;
    int64_t ticks = 0;
    double seconds = 0;
};

struct AudioBlock {
    std::vector<float> samples;
    int frames = 0;
};

// What one export holds while it writes.
struct Mp4Job {
    std::unique_ptr<VideoCompositionReader> video;
    std::unique_ptr<av::CompositionAudioReader> audio;
    std::unique_ptr<av::PendingFile> file;
    std::unique_ptr<av::MediaWriter> writer;
    int videoInput = -1;
    std::optional<int> audioInput;
    int width = 0, height = 0;
    // Stops reading and writing: a cancel, or a source that could not be read.
    std::stop_source stop;
    std::atomic<bool> cancelled {false};
    std::exception_ptr soundError;
};

// The file, the writer and its inputs, in the order the failures are told.
void openWriter(Mp4Job& job, const av::Composition& asset, const std::optional<av::AudioMix>& audioMix,
                const std::filesystem::path& to, const EditSettings& settings)
{
    try {
        job.file = std::make_unique<av::PendingFile>(to);
    } catch (const std::system_error& e) {
        throw av::MediaError(std::string(e.what()) + ".");
    }
    job.writer = std::make_unique<av::MediaWriter>(job.file->path(), av::MediaWriter::Container::mp4, to);
    try {
        job.videoInput = job.writer->addVideoInput(exportVideoSettings(settings, job.width, job.height, av::availableCpuCount()));
    } catch (const av::MediaError&) {
        throw QuorbelError(kCannotEncode);
    }
    // The audio reader is made only once the writer has taken the audio
    // input: sound that nobody writes must never hold up the pictures.
    if (asset.tracks(av::MediaKind::audio).empty())
        return;
    try {
        job.audioInput = job.writer->addAudioInput(av::AudioEncoderSettings {kAudioRate, kAudioChannels, 160000});
    } catch (const av::MediaError&) {
        return; // written without sound
    }
    job.audio = std::make_unique<av::CompositionAudioReader>(
        asset, audioMix, av::CompositionAudioReader::Options {kAudioRate, kAudioChannels});
}

// The composed pictures in order, converted to the encoder's 4:2:0, into the
// video pump. A reader that fails stops the whole job.
void readPictures(Mp4Job& job, av::WriterPump<VideoSample>& pump)
{
    // The encoder copies what it keeps, so the same few buffers serve every frame.
    av::VideoFramePool pictures(av::PixelFormat::yuv420p, job.width, job.height, av::ColorRange::video,
                                av::ColorMatrix::bt709);
    while (av::VideoFramePtr frame = job.video->next()) {
        VideoSample sample {frame, frame->ticks(), frame->seconds()};
        if (frame->format() == av::PixelFormat::bgra && frame->width() == job.width
            && frame->height() == job.height) {
            const auto yuv = pictures.get();
            bgraToYuv420(*frame, *yuv);
            sample.picture = yuv;
        } // else the writer converts
        frame.reset();
        if (!pump.push(std::move(sample))) {
            job.video->cancel(); // the writer stopped: nothing more is drawn
            return;
        }
    }
    if (job.video->status() == VideoCompositionReader::Status::failed)
        job.stop.request_stop();
}

// The mixed sound in blocks into the audio pump.
void readSound(Mp4Job& job, av::WriterPump<AudioBlock>& pump)
{
    const std::stop_token stop = job.stop.get_token();
    try {
        while (!stop.stop_requested()) {
            AudioBlock block {std::vector<float>(std::size_t(kAudioBlock) * kAudioChannels), 0};
            block.frames = job.audio->read(block.samples.data(), kAudioBlock);
            if (block.frames <= 0 || !pump.push(std::move(block)))
                return;
        }
    } catch (...) {
        job.soundError = std::current_exception();
        job.stop.request_stop();
    }
}

// Feeds both inputs, each through a pump of its own, until the pictures end,
// the writer stops or the job is stopped.
void writeSamples(Mp4Job& job, double duration, const ExportProgress& progress)
{
    const std::stop_token stop = job.stop.get_token();
    av::WriterPump<VideoSample> videoPump(
        *job.writer, job.videoInput, kQueuedPictures,
        [&](av::MediaWriter& w, int input, VideoSample& s) {
            if (!w.appendVideo(input, *s.picture, s.ticks))
                return false;
            if (progress && duration > 0 && std::isfinite(s.seconds))
                progress(std::min(s.seconds / duration, 1.0));
            return true;
        },
        "q.export.video", stop);
    std::optional<av::WriterPump<AudioBlock>> audioPump;
    std::jthread sound;
    if (job.audio) {
        audioPump.emplace(
            *job.writer, *job.audioInput, kQueuedBlocks,
            [](av::MediaWriter& w, int input, AudioBlock& b) { return w.appendAudio(input, b.samples.data(), b.frames); },
            "q.export.audio", stop);
        sound = std::jthread([&] { readSound(job, *audioPump); });
    }
    // Leaving early (an exception) stops the sound before it is joined.
    struct StopWhenLeaving {
        std::stop_source& stop;
        ~StopWhenLeaving() { stop.request_stop(); }
    } stopWhenLeaving {job.stop};
    readPictures(job, videoPump);
    videoPump.finish();
    if (sound.joinable())
        sound.join();
    if (audioPump)
        audioPump->finish();
}

} // namespace

EncoderSetting h264Setting(int processors)
{
    if (processors <= 2)
        return {"ultrafast", "8x8dct=1:cabac=1:mbtree=1:rc-lookahead=10"};
    return {"ultrafast", "8x8dct=1:cabac=1:bframes=3:b-adapt=1:mbtree=1:rc-lookahead=10:subme=1"};
}

EncoderSetting hevcSetting(int)
{
    return {"superfast", ""};
}

av::VideoEncoderSettings exportVideoSettings(const EditSettings& settings, int width, int height, int processors)
{
    const bool hevc = settings.exportHEVC;
    av::VideoEncoderSettings vs;
    vs.codec = hevc ? av::VideoCodec::hevc : av::VideoCodec::h264;
    vs.width = width;
    vs.height = height;
    vs.averageBitRate = videoBitrate(settings.exportQuality, width, height, 60, hevc);
    vs.expectedFrameRate = 60.0;
    vs.maxKeyFrameInterval = 120;
    vs.profile = hevc ? "" : "high";
    const EncoderSetting setting = hevc ? hevcSetting(processors) : h264Setting(processors);
    vs.preset = setting.preset;
    vs.encoderParams = setting.params;
    vs.timeBase = av::kTickBase;
    if (!hevc) {
        // x264's one-pass average drifts above its target on short busy
        // exports (the macroblock tree spends ahead on what later frames
        // reuse, and the average has no time to settle): a cap at the average
        // over one second's buffer keeps the file near the size the export
        // panel promised (a 3 s export of moving noise: +10–13 % with the
        // audio, against +15–32 % without). x264 then also spends what a
        // still screen leaves of the rate, which sharpens text. x265 holds
        // its average without a cap.
        vs.maxBitRate = vs.averageBitRate;
        vs.rateBufferBits = vs.averageBitRate;
    }
    return vs;
}

void exportMP4(const BaseComposition& base, const EditSettings& settings, const std::filesystem::path& to,
               const std::optional<av::AudioMix>& audioMix, const ExportProgress& progress, std::stop_token cancel)
{
    if (!base.composition)
        throw QuorbelError(kNotAvailable);
    exportMP4(base, videoComposition(base, settings, std::make_shared<FrameRenderer>(), false), settings, to,
              audioMix, progress, cancel);
}

void exportMP4(const BaseComposition& base, const VideoComposition& vc, const EditSettings& settings,
               const std::filesystem::path& to, const std::optional<av::AudioMix>& audioMix,
               const ExportProgress& progress, std::stop_token cancel)
{
    if (!base.composition || base.composition->tracks(av::MediaKind::video).empty())
        throw QuorbelError(kNotAvailable);
    // A take whose video covers no time (a damaged or foreign screen file)
    // has no frame to write: a file without pictures must never replace the
    // user's, so this is refused before anything is created.
    std::vector<int64_t> times = VideoCompositionReader::frameTimes(base.duration, vc.frameDurationTicks());
    if (times.empty())
        throw QuorbelError(kNotAvailable);
    const av::Composition& asset = *base.composition;
    Mp4Job job;
    job.width = vc.renderWidth;
    job.height = vc.renderHeight;
    job.video = std::make_unique<VideoCompositionReader>(asset, vc, std::move(times));
    openWriter(job, asset, audioMix, to, settings);
    if (!job.video->start())
        throwReaderError(job.video->error(), kCannotRead);
    try {
        job.writer->start();
    } catch (const av::MediaError&) {
        job.video->cancel();
        throw;
    }
    {
        // Declared after the job: it is gone, and no cancel runs any more,
        // before the reader and the writer are.
        const std::stop_callback onCancel(cancel, [&job] {
            job.cancelled = true;
            job.stop.request_stop();
            job.video->cancel();
            job.writer->cancel();
        });
        writeSamples(job, base.durationSeconds(), progress);
    }
    if (job.cancelled)
        throw CancellationError();
    if (job.video->status() == VideoCompositionReader::Status::failed) {
        job.writer->cancel();
        throwReaderError(job.video->error(), kStoppedReading);
    }
    if (job.soundError) {
        job.writer->cancel();
        throwReaderError(job.soundError, kCannotFinish);
    }
    job.writer->finish(); // throws the writer's error
    if (job.writer->status() != av::MediaWriter::Status::completed || !job.file->commit())
        throw QuorbelError(kCannotFinish);
    if (progress)
        progress(1.0);
}

} // namespace quorbel::CompositionBuilder
