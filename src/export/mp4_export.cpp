#include "export/mp4_export.h"

#include "export/pending_file.h"
#include "export/yuv_conversion.h"
#include "model/locked.h"
#include "platform/av/composition_reader.h"
#include "platform/av/cpu_count.h"
#include "platform/av/media_writer.h"
#include "platform/av/video_frame_pool.h"
#include "pipeline/video_composition.h"
#include "pipeline/video_composition_reader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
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

// One reader output: copies out the next sample, then appends it to the writer.
class SampleOutput {
public:
    virtual ~SampleOutput() = default;
    virtual bool copyNext() = 0;        // false at the end of the data or after a failure or cancel
    virtual double time() const = 0;    // presentation time of the sample, seconds
    virtual bool append(av::MediaWriter& writer, int input) = 0;
};

class VideoOutput final : public SampleOutput {
public:
    VideoOutput(std::shared_ptr<VideoCompositionReader> reader, int width, int height)
        : reader_(std::move(reader)),
          pictures_(av::PixelFormat::yuv420p, width, height, av::ColorRange::video, av::ColorMatrix::bt709)
    {
    }
    bool copyNext() override
    {
        frame_ = reader_->next();
        return frame_ != nullptr;
    }
    double time() const override { return frame_ ? frame_->seconds() : NAN; }
    bool append(av::MediaWriter& writer, int input) override
    {
        bool ok;
        if (frame_->format() == av::PixelFormat::bgra && frame_->width() == pictures_.width()
            && frame_->height() == pictures_.height()) {
            // The encoder copies what it keeps, so the same few buffers serve every frame.
            const auto yuv = pictures_.get();
            bgraToYuv420(*frame_, *yuv);
            ok = writer.appendVideo(input, *yuv, frame_->ticks());
        } else {
            ok = writer.appendVideo(input, *frame_, frame_->ticks()); // the writer converts
        }
        frame_.reset();
        return ok;
    }

private:
    std::shared_ptr<VideoCompositionReader> reader_;
    av::VideoFramePool pictures_;
    av::VideoFramePtr frame_;
};

class AudioOutput final : public SampleOutput {
public:
    AudioOutput(std::shared_ptr<av::CompositionAudioReader> reader, std::shared_ptr<std::atomic<bool>> cancelled)
        : reader_(std::move(reader)), cancelled_(std::move(cancelled)), buffer_(kAudioBlock * kAudioChannels)
    {
    }
    bool copyNext() override
    {
        if (*cancelled_)
            return false;
        start_ = reader_->position();
        frames_ = reader_->read(buffer_.data(), kAudioBlock);
        return frames_ > 0;
    }
    double time() const override { return static_cast<double>(start_) / kAudioRate; }
    bool append(av::MediaWriter& writer, int input) override
    {
        return writer.appendAudio(input, buffer_.data(), frames_);
    }

private:
    std::shared_ptr<av::CompositionAudioReader> reader_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    std::vector<float> buffer_;
    int64_t start_ = 0;
    int frames_ = 0;
};

// Shared by the export, its cancellation handler and the two pumps; it owns
// the reader and the writer so that a cancel arriving late on another thread
// never touches anything already gone.
struct ExportJob {
    std::shared_ptr<VideoCompositionReader> video;
    std::shared_ptr<av::CompositionAudioReader> audio;
    std::shared_ptr<std::atomic<bool>> audioCancelled = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<av::MediaWriter> writer;

    std::mutex lock; // guards cancelled and finishers
    bool cancelled = false;
    std::vector<std::function<void()>> finishers;

    bool isCancelled()
    {
        std::lock_guard l(lock);
        return cancelled;
    }

    // Reading goes on while the picture reader has neither failed nor been
    // cancelled (its end of data ends the video pump alone).
    bool readerReading() const
    {
        const auto s = video->status();
        return (s == VideoCompositionReader::Status::reading || s == VideoCompositionReader::Status::completed)
            && !*audioCancelled;
    }

    void cancelReading()
    {
        *audioCancelled = true;
        video->cancel();
    }

    void handleCancel()
    {
        std::vector<std::function<void()>> copy;
        {
            std::lock_guard l(lock);
            cancelled = true;
            copy = finishers;
        }
        cancelReading();
        writer->cancel();
        for (auto& f : copy)
            f();
    }

    // Feeds one writer input from one output until the data ends, reading or
    // writing stops, an append fails or the job is cancelled. The writer's
    // pull (call the data block whenever the input is ready) runs on a serial
    // queue of the pump's own.
    void pump(SampleOutput& output, int input, const std::string& label, const std::function<void(double)>& progress)
    {
        struct Resume {
            Locked<bool> resumed{false};
            std::mutex m;
            std::condition_variable cv;
            bool done = false;
        };
        auto resume = std::make_shared<Resume>();
        const std::function<void()> finisher = [resume] {
            if (resume->resumed.setIfUnset()) {
                std::lock_guard l(resume->m);
                resume->done = true;
                resume->cv.notify_all();
            }
        };

        av::MediaWriter& w = *writer;
        const auto block = [&] {
            for (;;) {
                if (!w.isReadyForMoreMediaData(input))
                    return;
                if (isCancelled()) {
                    finisher();
                    return;
                }
                if (!readerReading() || w.status() != av::MediaWriter::Status::writing)
                    break;
                if (!output.copyNext())
                    break;
                const double t = output.time();
                if (!output.append(w, input)) {
                    finisher();
                    return;
                }
                if (std::isfinite(t))
                    progress(t);
            }
            if (w.status() == av::MediaWriter::Status::writing)
                w.markAsFinished(input);
            finisher();
        };
        // Declared after everything its task uses: leaving joins it first.
        std::optional<SerialQueue> queue;
        bool registered = false;
        {
            std::lock_guard l(lock);
            if (!cancelled) {
                finishers.push_back(finisher);
                registered = true;
            }
        }
        if (!registered) {
            finisher();
        } else {
            queue.emplace("quorbel.export." + label, "q.export." + label);
            // Stands for the writer calling the block whenever the input can
            // take more; a writer that stopped never asks again, so the pump
            // ends then instead of waiting for ever.
            queue->async([&, resume] {
                while (!resume->resumed.get()) {
                    if (w.isReadyForMoreMediaData(input)) {
                        block();
                        continue;
                    }
                    if (w.status() != av::MediaWriter::Status::writing) {
                        finisher();
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                }
            });
        }
        std::unique_lock l(resume->m);
        resume->cv.wait(l, [&] { return resume->done; });
        // Leaving joins the queue: its block sees the finished pump (or the
        // cancelled reader and writer) and returns promptly.
    }
};

[[noreturn]] void throwReaderError(std::exception_ptr error, const char* fallback)
{
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const av::MediaError&) {
            throw; // the media layer's own error about a source
        } catch (...) {
        }
    }
    throw QuorbelError(fallback);
}

} // namespace

EncoderSpeed h264Speed(int processors)
{
    if (processors <= 2)
        return {"ultrafast", "8x8dct=1"};
    return {"superfast", ""};
}

void exportMP4(const BaseComposition& base, const EditSettings& settings, const std::filesystem::path& to,
               const std::optional<av::AudioMix>& audioMix, const ExportProgress& progress,
               const std::shared_ptr<CancellationToken>& cancel)
{
    const auto report = [&](double p) {
        if (progress)
            progress(p);
    };
    auto renderer = std::make_shared<FrameRenderer>();
    if (!base.composition)
        throw QuorbelError(kNotAvailable);
    const av::Composition asset = *base.composition;
    const VideoComposition vc = videoComposition(base, settings, renderer, false);
    const int width = vc.renderWidth, height = vc.renderHeight;
    const bool hevc = settings.exportHEVC;
    const double duration = base.durationSeconds();

    if (asset.tracks(av::MediaKind::video).empty())
        throw QuorbelError(kNotAvailable);
    auto job = std::make_shared<ExportJob>();
    job->video = std::make_shared<VideoCompositionReader>(
        asset, vc, VideoCompositionReader::frameTimes(base.duration, vc.frameDurationTicks()));
    const bool hasAudioTracks = !asset.tracks(av::MediaKind::audio).empty();

    std::unique_ptr<PendingFile> file;
    try {
        file = std::make_unique<PendingFile>(to);
    } catch (const std::system_error& e) {
        throw av::MediaError(std::string(e.what()) + ".");
    }
    job->writer = std::make_shared<av::MediaWriter>(file->path(), av::MediaWriter::Container::mp4);
    av::MediaWriter& writer = *job->writer;

    av::VideoEncoderSettings vs;
    vs.codec = hevc ? av::VideoCodec::hevc : av::VideoCodec::h264;
    vs.width = width;
    vs.height = height;
    vs.averageBitRate = videoBitrate(settings.exportQuality, width, height, 60, hevc);
    vs.expectedFrameRate = 60.0;
    vs.maxKeyFrameInterval = 120;
    vs.profile = hevc ? "" : "high";
    if (hevc) {
        vs.preset = kHEVCPreset;
    } else {
        const EncoderSpeed speed = h264Speed(av::availableCpuCount());
        vs.preset = speed.preset;
        vs.encoderParams = speed.params;
    }
    vs.timeBase = av::kTickBase;
    int videoInput = -1;
    try {
        videoInput = writer.addVideoInput(vs);
    } catch (const av::MediaError&) {
        throw QuorbelError(kCannotEncode);
    }

    // The audio output is made only once the writer has taken the audio
    // input: an output that nobody reads must never hold up the pictures.
    std::optional<int> audioInput;
    if (hasAudioTracks) {
        try {
            audioInput = writer.addAudioInput(av::AudioEncoderSettings{kAudioRate, kAudioChannels, 160000});
        } catch (const av::MediaError&) {
            audioInput.reset(); // written without sound
        }
        if (audioInput)
            job->audio = std::make_shared<av::CompositionAudioReader>(
                asset, audioMix, av::CompositionAudioReader::Options{kAudioRate, kAudioChannels});
    }

    if (!job->video->start())
        throwReaderError(job->video->error(), kCannotRead);
    try {
        writer.start();
    } catch (const av::MediaError&) {
        job->cancelReading();
        throw;
    }

    {
        std::optional<CancellationToken::Handler> handler;
        if (cancel)
            handler.emplace(cancel->onCancel([job] { job->handleCancel(); }));

        VideoOutput videoOutput(job->video, width, height);
        std::optional<AudioOutput> audioOutput;
        if (job->audio && audioInput)
            audioOutput.emplace(job->audio, job->audioCancelled);
        const std::function<void(double)> videoProgress = [&](double t) {
            if (duration > 0)
                report(std::min(t / duration, 1.0));
        };
        {
            std::jthread videoPump([&] { job->pump(videoOutput, videoInput, "video", videoProgress); });
            std::jthread audioPump;
            if (audioOutput)
                audioPump = std::jthread([&] { job->pump(*audioOutput, *audioInput, "audio", [](double) {}); });
        }
    }

    if ((cancel && cancel->isCancelled()) || job->isCancelled())
        throw CancellationError();
    if (job->video->status() == VideoCompositionReader::Status::failed) {
        writer.cancel();
        throwReaderError(job->video->error(), kStoppedReading);
    }
    try {
        writer.finish();
    } catch (const av::MediaError&) {
        throw;
    }
    if (writer.status() != av::MediaWriter::Status::completed)
        throw QuorbelError(kCannotFinish);
    if (!file->commit())
        throw QuorbelError(kCannotFinish);
    report(1.0);
}

} // namespace quorbel::CompositionBuilder
