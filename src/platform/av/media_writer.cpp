#include "platform/av/media_writer.h"

#include "platform/desktop/system_log.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <unistd.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace quorbel::av {

namespace {
// How far, in seconds, one input may run ahead of another unfinished one.
constexpr double kInterleaveWindow = 1.0;

bool isMovieFamily(MediaWriter::Container c)
{
    return c == MediaWriter::Container::mov || c == MediaWriter::Container::mp4 || c == MediaWriter::Container::m4a;
}
} // namespace

struct MediaWriter::Input {
    bool video = true;
    CodecContext enc;
    AVStream* stream = nullptr;
    VideoEncoderSettings videoSettings;
    AudioEncoderSettings audioSettings;
    FrameConverter converter;
    std::shared_ptr<VideoFrame> convertBuffer;
    PacketPtr packet;
    std::vector<float> pending; // audio samples waiting for a whole frame
    int64_t samplesSent = 0;
    std::atomic<double> lastTime{-1e300}; // seconds of the last appended data
    std::atomic<bool> finished{false};
};

MediaWriter::MediaWriter(std::filesystem::path path, Container container, std::filesystem::path shownAs)
    : path_(std::move(path)), shownName_((shownAs.empty() ? path_ : shownAs).filename().string()),
      container_(container)
{
    quietLibraryLog();
    AVFormatContext* raw = nullptr;
    const char* name = "mp4";
    switch (container_) {
    case Container::mov: name = "mov"; break;
    case Container::mp4: name = "mp4"; break;
    case Container::m4a: name = "ipod"; break;
    case Container::wav: name = "wav"; break;
    case Container::caf: name = "caf"; break;
    }
    check(avformat_alloc_output_context2(&raw, nullptr, name, path_.c_str()), "Preparing the movie file");
    fmt_.reset(raw);
}

MediaWriter::~MediaWriter()
{
    if (status_ == Status::writing)
        cancel();
}

std::string MediaWriter::error() const
{
    std::lock_guard lock(muxLock_);
    return error_;
}

void MediaWriter::fail(const std::string& message)
{
    {
        std::lock_guard lock(muxLock_);
        if (status_ == Status::writing || status_ == Status::unknown) {
            error_ = message;
            status_ = Status::failed;
        }
    }
    readinessChanged();
}

void MediaWriter::readinessChanged() const
{
    // Taking the waiters' lock orders this change before or after each
    // waiter's look at it, so no wake-up is lost.
    { std::lock_guard lock(readyLock_); }
    readyChanged_.notify_all();
}

int MediaWriter::addVideoInput(const VideoEncoderSettings& s)
{
    if (status_ != Status::unknown)
        throw MediaError("Inputs are added before writing starts.");
    if (!isMovieFamily(container_) || container_ == Container::m4a)
        throw MediaError("This file type holds sound only.");
    if (s.width <= 0 || s.height <= 0 || s.width % 2 || s.height % 2 || s.width > 8192 || s.height > 8192)
        throw MediaError("A video of " + std::to_string(s.width) + " x " + std::to_string(s.height)
                         + " pixels cannot be encoded.");
    if (s.timeBase.num <= 0 || s.timeBase.den <= 0)
        throw MediaError("A video input needs a time base.");
    const char* encName = s.codec == VideoCodec::hevc ? "libx265" : "libx264";
    const AVCodec* codec = avcodec_find_encoder_by_name(encName);
    if (!codec)
        throw MediaError(std::string("The ") + encName + " encoder is not available.");
    auto in = std::make_unique<Input>();
    in->video = true;
    in->videoSettings = s;
    in->enc.reset(avcodec_alloc_context3(codec));
    if (!in->enc)
        throw MediaError("Out of memory for an encoder.");
    AVCodecContext* e = in->enc.get();
    e->width = s.width;
    e->height = s.height;
    e->pix_fmt = AV_PIX_FMT_YUV420P;
    e->time_base = s.timeBase;
    if (std::isfinite(s.expectedFrameRate) && s.expectedFrameRate > 0 && s.expectedFrameRate < 1000)
        e->framerate = av_d2q(s.expectedFrameRate, 100000);
    e->gop_size = std::max(1, s.maxKeyFrameInterval);
    if (!s.allowFrameReordering)
        e->max_b_frames = 0;
    if (s.averageBitRate > 0)
        e->bit_rate = s.averageBitRate;
    if (s.maxBitRate > 0 && s.rateBufferBits > 0) {
        e->rc_max_rate = s.maxBitRate;
        e->rc_buffer_size = static_cast<int>(std::min<int64_t>(s.rateBufferBits, std::numeric_limits<int>::max()));
    }
    e->color_primaries = AVCOL_PRI_BT709;
    e->color_trc = AVCOL_TRC_BT709;
    e->colorspace = AVCOL_SPC_BT709;
    e->color_range = AVCOL_RANGE_MPEG;
    e->sample_aspect_ratio = AVRational{1, 1};
    e->thread_count = s.threads;
    if (fmt_->oformat->flags & AVFMT_GLOBALHEADER)
        e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    if (!s.preset.empty())
        av_dict_set(&opts, "preset", s.preset.c_str(), 0);
    if (s.codec == VideoCodec::h264 && !s.profile.empty())
        av_dict_set(&opts, "profile", s.profile.c_str(), 0);
    if (s.codec == VideoCodec::hevc) {
        std::string params = "log-level=error";
        if (!s.allowFrameReordering)
            params += ":bframes=0";
        if (!s.encoderParams.empty())
            params += ":" + s.encoderParams;
        av_dict_set(&opts, "x265-params", params.c_str(), 0);
    } else if (!s.encoderParams.empty()) {
        av_dict_set(&opts, "x264-params", s.encoderParams.c_str(), 0);
    }
    const int r = avcodec_open2(e, codec, &opts);
    av_dict_free(&opts);
    check(r, std::string("Opening the ") + encName + " encoder");

    in->stream = avformat_new_stream(fmt_.get(), nullptr);
    if (!in->stream)
        throw MediaError("Out of memory for a movie track.");
    check(avcodec_parameters_from_context(in->stream->codecpar, e), "Movie track parameters");
    if (s.codec == VideoCodec::hevc)
        in->stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    in->stream->time_base = e->time_base;
    if (e->framerate.num > 0)
        in->stream->avg_frame_rate = e->framerate;
    if (s.displayMatrix) {
        uint8_t* sd = av_stream_new_side_data(in->stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9);
        if (!sd)
            throw MediaError("Out of memory for the track's transform.");
        std::memcpy(sd, s.displayMatrix->data(), sizeof(int32_t) * 9);
    }
    in->packet = makePacket();
    inputs_.push_back(std::move(in));
    return static_cast<int>(inputs_.size()) - 1;
}

int MediaWriter::addAudioInput(const AudioEncoderSettings& s)
{
    if (status_ != Status::unknown)
        throw MediaError("Inputs are added before writing starts.");
    if (s.sampleRate <= 0 || s.channels <= 0 || s.channels > 8)
        throw MediaError("Unsupported audio format for encoding.");
    const bool pcm = s.codec == AudioCodec::pcm16;
    // WAVE and CAF files take PCM here; the movie files take AAC.
    if (pcm == isMovieFamily(container_))
        throw MediaError(pcm ? "PCM sound is written to WAVE or CAF files only."
                             : "AAC sound is written to movie or MPEG-4 audio files only.");
    const AVCodec* codec = avcodec_find_encoder(pcm ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_AAC);
    if (!codec)
        throw MediaError(pcm ? "The PCM encoder is not available." : "The AAC encoder is not available.");
    auto in = std::make_unique<Input>();
    in->video = false;
    in->audioSettings = s;
    in->enc.reset(avcodec_alloc_context3(codec));
    if (!in->enc)
        throw MediaError("Out of memory for an encoder.");
    AVCodecContext* e = in->enc.get();
    e->sample_fmt = pcm ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
    e->sample_rate = s.sampleRate;
    av_channel_layout_default(&e->ch_layout, s.channels);
    if (!pcm)
        e->bit_rate = s.bitRate;
    e->time_base = AVRational{1, s.sampleRate};
    if (fmt_->oformat->flags & AVFMT_GLOBALHEADER)
        e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(e, codec, nullptr), pcm ? "Opening the PCM encoder" : "Opening the AAC encoder");
    in->stream = avformat_new_stream(fmt_.get(), nullptr);
    if (!in->stream)
        throw MediaError("Out of memory for a movie track.");
    check(avcodec_parameters_from_context(in->stream->codecpar, e), "Movie track parameters");
    in->stream->time_base = e->time_base;
    in->packet = makePacket();
    inputs_.push_back(std::move(in));
    return static_cast<int>(inputs_.size()) - 1;
}

void MediaWriter::start()
{
    if (status_ != Status::unknown)
        throw MediaError("The movie file was already started.");
    if (inputs_.empty())
        throw MediaError("A movie needs at least one track.");
    const std::string& name = shownName_;
    if (!(fmt_->oformat->flags & AVFMT_NOFILE)) {
        const int r = avio_open(&fmt_->pb, path_.c_str(), AVIO_FLAG_WRITE);
        if (r < 0) {
            fileError_ = r;
            throw MediaError("Couldn't create \"" + name + "\": " + errorText(r) + ".");
        }
    }
    AVDictionary* opts = nullptr;
    if (isMovieFamily(container_)) {
        // The index goes to the front once the file is complete, so playback can
        // start before the whole file is read; colour tags go into 'colr'.
        // A fragmented file instead writes each fragment out as it closes.
        av_dict_set(&opts, "movflags", fragmented_ ? "+frag_keyframe+empty_moov+write_colr" : "+faststart+write_colr",
                    0);
        if (movieTimescale_ > 0)
            av_dict_set_int(&opts, "movie_timescale", movieTimescale_, 0);
        if (fragmented_)
            fmt_->flush_packets = 1;
        // The muxer cuts fragments only at video key frames: a file of sound
        // alone would stay one fragment, unreadable until it is finished.
        // Its fragments close after each second of sound instead.
        const bool hasVideo = std::any_of(inputs_.begin(), inputs_.end(), [](const auto& in) { return in->video; });
        if (fragmented_ && !hasVideo)
            av_dict_set_int(&opts, "frag_duration", 1000000, 0);
    }
    const int r = avformat_write_header(fmt_.get(), &opts);
    av_dict_free(&opts);
    if (r < 0) {
        fileError_ = r;
        throw MediaError("Couldn't write \"" + name + "\": " + errorText(r) + ".");
    }
    if (fragmented_ && fmt_->pb) {
        avio_flush(fmt_->pb);
        wholeFragments_ = avio_tell(fmt_->pb);
    }
    status_ = Status::writing;
    readinessChanged();
}

bool MediaWriter::mux(Input& in, AVPacket* pkt)
{
    if (fragmented_ && !in.video) {
        // A fragmented file cannot start a track before 0; the muxer would
        // shift every track by the encoder delay instead. The audio track
        // alone starts later, so the pictures keep their exact times.
        const int64_t lead = in.enc->initial_padding;
        if (pkt->pts != AV_NOPTS_VALUE)
            pkt->pts += lead;
        if (pkt->dts != AV_NOPTS_VALUE)
            pkt->dts += lead;
    }
    av_packet_rescale_ts(pkt, in.enc->time_base, in.stream->time_base);
    pkt->stream_index = in.stream->index;
    std::lock_guard lock(muxLock_);
    if (status_ != Status::writing) {
        av_packet_unref(pkt);
        return false;
    }
    const int r = av_interleaved_write_frame(fmt_.get(), pkt); // takes the packet's reference
    if (r < 0) {
        error_ = "Couldn't write \"" + shownName_ + "\": " + errorText(r) + ".";
        fileError_ = r;
        status_ = Status::failed;
        keepWholeFragments();
        readinessChanged();
        return false;
    }
    // The muxer writes a fragment out whole when the next one begins, and
    // each write is flushed: what the file holds now is whole fragments.
    if (fragmented_ && fmt_->pb)
        wholeFragments_ = avio_tell(fmt_->pb);
    return true;
}

void MediaWriter::keepWholeFragments()
{
    if (!fragmented_)
        return;
    if (fmt_->pb)
        avio_closep(&fmt_->pb);
    // Shrinking takes no room, so this works on a full disk too.
    if (::truncate(path_.c_str(), wholeFragments_) != 0)
        desktop::systemLog("Writer: couldn't cut \"" + shownName_ + "\" back to its last whole fragment: "
                           + std::strerror(errno));
}

bool MediaWriter::encode(Input& in, const AVFrame* frame)
{
    int r = avcodec_send_frame(in.enc.get(), frame);
    if (r < 0 && !(frame == nullptr && r == AVERROR_EOF)) {
        fail("The " + std::string(in.enc->codec->name) + " encoder failed: " + errorText(r) + ".");
        return false;
    }
    for (;;) {
        r = avcodec_receive_packet(in.enc.get(), in.packet.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0) {
            fail("The " + std::string(in.enc->codec->name) + " encoder failed: " + errorText(r) + ".");
            return false;
        }
        if (!mux(in, in.packet.get()))
            return false;
    }
}

bool MediaWriter::appendVideo(int index, const VideoFrame& frame, int64_t pts, bool keyFrame)
{
    if (status_ != Status::writing || index < 0 || static_cast<size_t>(index) >= inputs_.size())
        return false;
    Input& in = *inputs_[static_cast<size_t>(index)];
    if (!in.video || in.finished)
        return false;
    const VideoEncoderSettings& s = in.videoSettings;
    FramePtr f = makeFrame();
    const bool direct = frame.format() == PixelFormat::yuv420p && frame.range() == ColorRange::video
        && frame.matrix() == ColorMatrix::bt709 && frame.width() == s.width && frame.height() == s.height;
    try {
        if (direct) {
            check(av_frame_ref(f.get(), frame.avFrame()), "Sharing a picture");
        } else {
            if (!in.convertBuffer)
                in.convertBuffer = VideoFrame::allocate(PixelFormat::yuv420p, s.width, s.height, ColorRange::video,
                                                        ColorMatrix::bt709, false);
            else if (!av_frame_is_writable(const_cast<AVFrame*>(in.convertBuffer->avFrame())))
                in.convertBuffer = VideoFrame::allocate(PixelFormat::yuv420p, s.width, s.height, ColorRange::video,
                                                        ColorMatrix::bt709, false);
            in.converter.convertInto(frame.avFrame(), frame.matrix(), frame.range(), *in.convertBuffer);
            check(av_frame_ref(f.get(), in.convertBuffer->avFrame()), "Sharing a picture");
        }
    } catch (const MediaError& e) {
        fail(e.message());
        return false;
    }
    f->pts = pts;
    f->color_primaries = AVCOL_PRI_BT709;
    f->color_trc = AVCOL_TRC_BT709;
    f->colorspace = AVCOL_SPC_BT709;
    f->color_range = AVCOL_RANGE_MPEG;
    f->pict_type = keyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    const bool ok = encode(in, f.get());
    in.lastTime = static_cast<double>(pts) * av_q2d(s.timeBase);
    readinessChanged();
    return ok;
}

bool MediaWriter::flushAudio(Input& in, bool final)
{
    const int ch = in.audioSettings.channels;
    const int frameSize = in.enc->frame_size > 0 ? in.enc->frame_size : 1024;
    size_t offset = 0;
    const size_t available = in.pending.size() / static_cast<size_t>(ch);
    while (available - offset >= static_cast<size_t>(frameSize) || (final && available > offset)) {
        const int n = static_cast<int>(std::min<size_t>(frameSize, available - offset));
        FramePtr f = makeFrame();
        f->format = in.enc->sample_fmt;
        f->nb_samples = n;
        f->sample_rate = in.audioSettings.sampleRate;
        if (av_channel_layout_copy(&f->ch_layout, &in.enc->ch_layout) < 0 || av_frame_get_buffer(f.get(), 0) < 0) {
            fail("Out of memory for audio.");
            return false;
        }
        const float* src = in.pending.data() + offset * static_cast<size_t>(ch);
        if (in.enc->sample_fmt == AV_SAMPLE_FMT_S16) {
            // Interleaved 16-bit: rounded, and limited so loud peaks clip
            // instead of wrapping round.
            auto* dst = reinterpret_cast<int16_t*>(f->data[0]);
            for (int i = 0; i < n * ch; ++i) {
                const float v = std::isfinite(src[i]) ? std::clamp(src[i], -1.0f, 1.0f) : 0.0f;
                dst[i] = static_cast<int16_t>(std::lrint(std::min(v * 32768.0f, 32767.0f)));
            }
        } else {
            for (int c = 0; c < ch; ++c) {
                float* dst = reinterpret_cast<float*>(f->extended_data[c]);
                for (int i = 0; i < n; ++i)
                    dst[i] = src[i * ch + c];
            }
        }
        f->pts = in.samplesSent;
        in.samplesSent += n;
        offset += static_cast<size_t>(n);
        if (!encode(in, f.get()))
            return false;
    }
    in.pending.erase(in.pending.begin(), in.pending.begin() + static_cast<ptrdiff_t>(offset * ch));
    return true;
}

bool MediaWriter::appendAudio(int index, const float* samples, int frames)
{
    if (status_ != Status::writing || index < 0 || static_cast<size_t>(index) >= inputs_.size())
        return false;
    Input& in = *inputs_[static_cast<size_t>(index)];
    if (in.video || in.finished || frames < 0)
        return false;
    in.pending.insert(in.pending.end(), samples, samples + static_cast<size_t>(frames) * in.audioSettings.channels);
    const bool ok = flushAudio(in, false);
    in.lastTime = static_cast<double>(in.samplesSent) / in.audioSettings.sampleRate;
    readinessChanged();
    return ok;
}

int MediaWriter::audioLeadIn(int index) const
{
    if (!fragmented_ || index < 0 || static_cast<size_t>(index) >= inputs_.size())
        return 0;
    const Input& in = *inputs_[static_cast<size_t>(index)];
    return in.video ? 0 : in.enc->initial_padding;
}

bool MediaWriter::isReadyForMoreMediaData(int index) const
{
    if (status_ != Status::writing || index < 0 || static_cast<size_t>(index) >= inputs_.size())
        return false;
    const Input& in = *inputs_[static_cast<size_t>(index)];
    if (in.finished)
        return false;
    const double mine = in.lastTime;
    for (const auto& other : inputs_) {
        if (other.get() == &in || other->finished)
            continue;
        const double theirs = std::max(0.0, other->lastTime.load());
        if (mine > theirs + kInterleaveWindow)
            return false;
    }
    return true;
}

bool MediaWriter::waitUntilReadyForMoreMediaData(int input, std::stop_token stop) const
{
    const auto stuck = [&] {
        if (status_ != Status::writing || input < 0 || static_cast<size_t>(input) >= inputs_.size())
            return true;
        return inputs_[static_cast<size_t>(input)]->finished.load();
    };
    std::unique_lock lock(readyLock_);
    readyChanged_.wait(lock, stop, [&] { return isReadyForMoreMediaData(input) || stuck(); });
    return !stop.stop_requested() && isReadyForMoreMediaData(input);
}

bool MediaWriter::markAsFinished(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= inputs_.size())
        return false;
    Input& in = *inputs_[static_cast<size_t>(index)];
    if (in.finished.exchange(true))
        return true;
    readinessChanged();
    if (status_ != Status::writing)
        return false;
    if (!in.video && !flushAudio(in, true))
        return false;
    return encode(in, nullptr);
}

void MediaWriter::finish()
{
    const std::string& name = shownName_;
    if (status_ == Status::writing)
        for (size_t i = 0; i < inputs_.size(); ++i)
            markAsFinished(static_cast<int>(i));
    if (status_ != Status::writing) {
        const std::string why = error();
        throw MediaError(why.empty() ? "Couldn't finish \"" + name + "\"." : why);
    }
    std::unique_lock lock(muxLock_);
    int r = av_write_trailer(fmt_.get());
    if (r >= 0 && fmt_->pb) {
        avio_flush(fmt_->pb);
        r = fmt_->pb->error;
        const int c = avio_closep(&fmt_->pb);
        if (r >= 0)
            r = c;
    }
    if (r < 0) {
        error_ = "Couldn't finish \"" + name + "\": " + errorText(r) + ".";
        fileError_ = r;
        status_ = Status::failed;
        keepWholeFragments();
        const std::string why = error_;
        lock.unlock();
        readinessChanged();
        throw MediaError(why);
    }
    status_ = Status::completed;
    lock.unlock();
    readinessChanged();
}

void MediaWriter::cancel()
{
    {
        std::lock_guard lock(muxLock_);
        if (status_ == Status::writing || status_ == Status::unknown)
            status_ = Status::cancelled;
        if (fmt_ && fmt_->pb)
            avio_closep(&fmt_->pb);
    }
    readinessChanged();
}

} // namespace quorbel::av
