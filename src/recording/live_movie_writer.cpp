#include "recording/live_movie_writer.h"

#include "export/yuv_conversion.h"
#include "platform/capture/audio_capture.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

namespace quorbel {

namespace {
// Fine enough for grab times, and the usual time scale of QuickTime video.
constexpr AVRational kVideoTimeBase {1, 90000};
// Sound is placed by its first stamp and then by counting samples: the
// server's latency estimate wanders by a tenth of a second or more while it
// settles (a new stream on the sink changes it), and following it would cut
// the sound up. A stamp further off than this is a real gap (a suspended or
// stalled source) and is closed with silence.
constexpr int64_t kAudioSlack = capture::kAudioRate / 2;

bool diskFull(const av::MediaWriter& writer)
{
    const int e = writer.fileError();
    return e == AVERROR(ENOSPC) || e == AVERROR(EDQUOT);
}
} // namespace

LiveMovieWriter::LiveMovieWriter(LiveMovieSettings settings)
    : settings_(std::move(settings)), writer_(settings_.path, av::MediaWriter::Container::mov)
{
    if (settings_.video) {
        av::VideoEncoderSettings video = *settings_.video;
        video.timeBase = kVideoTimeBase;
        videoInput_ = writer_.addVideoInput(video);
    }
    if (settings_.audio)
        audioInput_ = writer_.addAudioInput(av::AudioEncoderSettings {capture::kAudioRate, capture::kAudioChannels});
    writer_.setFragmented(true);
    if (settings_.video) {
        // The first picture must not wait for the converter's buffer to be
        // faulted in or the processors' pool to start: one blank picture is
        // converted now.
        const auto& v = *settings_.video;
        yuv_ = av::VideoFrame::allocate(av::PixelFormat::yuv420p, v.width, v.height, av::ColorRange::video,
                                        av::ColorMatrix::bt709, false);
        const auto blank = av::VideoFrame::allocate(av::PixelFormat::bgra, v.width, v.height);
        bgraToYuv420(*blank, *yuv_);
    }
}

LiveMovieWriter::~LiveMovieWriter()
{
    cancel();
}

void LiveMovieWriter::begin(double origin)
{
    if (begun_)
        return;
    origin_ = origin;
    try {
        writer_.start();
    } catch (const av::MediaError&) {
        if (diskFull(writer_))
            throw av::MediaError(kDiskFull);
        throw;
    }
    // The sound track's first samples are the encoder's lead-in.
    nextSample_ = writer_.audioLeadIn(audioInput_);
    begun_ = true;
    if (videoInput_ >= 0)
        encoder_ = std::thread([this] { encodeLoop(); });
}

bool LiveMovieWriter::appendVideo(std::shared_ptr<const av::VideoFrame> frame, double hostTime)
{
    if (!begun_ || closed_ || videoInput_ < 0 || !frame)
        return false;
    {
        std::lock_guard lock(lock_);
        if (paused_ || stopping_)
            return false;
        const double t = movieTime(hostTime);
        const int64_t pts = std::llround(t * kVideoTimeBase.den);
        if (pts <= lastPts_ || pts < 0) {
            ++dropped_;
            return false;
        }
        if (queue_.size() >= settings_.queueLimit) {
            ++dropped_;
            return false;
        }
        lastPts_ = pts;
        lastVideo_ = t;
        queue_.push_back({std::move(frame), pts});
    }
    wake_.notify_one();
    return true;
}

void LiveMovieWriter::encodeLoop()
{
    std::shared_ptr<av::VideoFrame> yuv = std::move(yuv_);
    const auto& s = *settings_.video;
    int64_t nextKey = 0; // pts of the next forced key frame: one each second
    for (;;) {
        Item item;
        {
            std::unique_lock lock(lock_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            item = std::move(queue_.front());
            queue_.pop_front();
        }
        const av::VideoFrame& f = *item.frame;
        const bool key = item.pts >= nextKey;
        if (key)
            nextKey = (item.pts / kVideoTimeBase.den + 1) * kVideoTimeBase.den;
        bool ok = false;
        if (f.format() == av::PixelFormat::bgra && f.width() == s.width && f.height() == s.height) {
            if (!yuv || !av_frame_is_writable(const_cast<AVFrame*>(yuv->avFrame())))
                yuv = av::VideoFrame::allocate(av::PixelFormat::yuv420p, s.width, s.height, av::ColorRange::video,
                                               av::ColorMatrix::bt709, false);
            bgraToYuv420(f, *yuv);
            item.frame.reset(); // the screen picture's memory goes back to the grabber
            ok = writer_.appendVideo(videoInput_, *yuv, item.pts, key);
        } else {
            ok = writer_.appendVideo(videoInput_, f, item.pts, key);
        }
        if (ok)
            ++written_;
    }
}

void LiveMovieWriter::appendAudio(const float* samples, int frames, double firstSampleTime)
{
    std::lock_guard audio(audioLock_);
    if (!begun_ || closed_ || audioInput_ < 0 || frames <= 0)
        return;
    double t = 0;
    {
        std::lock_guard lock(lock_);
        if (paused_)
            return;
        t = movieTime(firstSampleTime);
    }
    const int64_t at = std::llround(t * capture::kAudioRate);
    if (audioResync_ || std::llabs(at - nextSample_) > kAudioSlack) {
        audioResync_ = false;
        if (at > nextSample_) {
            int64_t gap = at - nextSample_;
            silence_.assign(static_cast<size_t>(std::min<int64_t>(gap, capture::kAudioRate)) * capture::kAudioChannels,
                            0.0f);
            while (gap > 0) {
                const int n = static_cast<int>(std::min<int64_t>(gap, capture::kAudioRate));
                writer_.appendAudio(audioInput_, silence_.data(), n);
                gap -= n;
                nextSample_ += n;
            }
        } else if (at < nextSample_) {
            const int64_t skip = nextSample_ - at;
            if (skip >= frames)
                return;
            samples += skip * capture::kAudioChannels;
            frames -= static_cast<int>(skip);
        }
    }
    writer_.appendAudio(audioInput_, samples, frames);
    nextSample_ += frames;
}

void LiveMovieWriter::pause(double at)
{
    std::lock_guard lock(lock_);
    if (paused_)
        return;
    paused_ = true;
    pausedAt_ = at;
}

void LiveMovieWriter::resume(double at)
{
    {
        std::lock_guard lock(lock_);
        if (!paused_)
            return;
        paused_ = false;
        pausedTotal_ += std::max(0.0, at - pausedAt_);
    }
    std::lock_guard audio(audioLock_);
    audioResync_ = true;
}

void LiveMovieWriter::stopEncoder()
{
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (encoder_.joinable())
        encoder_.join();
}

void LiveMovieWriter::finish()
{
    stopEncoder();
    {
        std::lock_guard audio(audioLock_);
        if (closed_)
            return;
        closed_ = true;
    }
    if (!begun_)
        return; // nothing arrived: no file was made
    try {
        writer_.finish();
    } catch (const av::MediaError&) {
        throw av::MediaError(failure().value_or(writer_.error()));
    }
}

void LiveMovieWriter::cancel()
{
    stopEncoder();
    std::lock_guard audio(audioLock_);
    if (closed_)
        return;
    closed_ = true;
    if (begun_)
        writer_.cancel();
}

std::optional<std::string> LiveMovieWriter::failure() const
{
    if (writer_.status() == av::MediaWriter::Status::failed)
        return diskFull(writer_) ? kDiskFull : writer_.error();
    return std::nullopt;
}

} // namespace quorbel
