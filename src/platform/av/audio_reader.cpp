#include "platform/av/audio_reader.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace quorbel::av {


AudioTrackReader::AudioTrackReader(std::shared_ptr<const AssetTrack> track, Options options)
    : track_(std::move(track)), options_(options)
{
    if (!track_ || track_->kind != MediaKind::audio)
        throw MediaError("Not an audio track.");
    if (options_.sampleRate <= 0 || options_.channels <= 0 || options_.channels > 8)
        throw MediaError("Unsupported audio output format.");
    fmt_ = openTrackInput(track_->path, track_->format, track_->streamIndex, "audio");
    const AVStream* st = fmt_->streams[track_->streamIndex];
    timeBase_ = st->time_base;
    dec_ = openDecoder(st, 1);
    packet_ = makePacket();
    frame_ = makeFrame();
}

AudioTrackReader::~AudioTrackReader() { av_channel_layout_uninit(&swrInLayout_); }

void AudioTrackReader::resetResampler(const AVFrame* f)
{
    AVChannelLayout inLayout{};
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&inLayout, std::max(1, f->ch_layout.nb_channels));
    else
        check(av_channel_layout_copy(&inLayout, &f->ch_layout), "Audio layout");
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, options_.channels);

    SwrContext* raw = nullptr;
    int r = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_FLT, options_.sampleRate, &inLayout,
                                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
    SwrPtr swr(raw);
    if (r < 0) {
        av_channel_layout_uninit(&inLayout);
        check(r, "Audio converter");
    }
    if (inLayout.nb_channels == 1 && options_.channels > 1) {
        // One voice channel plays at full level on every output channel.
        std::vector<double> m(static_cast<size_t>(options_.channels), 1.0);
        check(swr_set_matrix(swr.get(), m.data(), 1), "Audio converter");
    }
    r = swr_init(swr.get());
    if (r < 0) {
        av_channel_layout_uninit(&inLayout);
        check(r, "Audio converter");
    }
    swr_ = std::move(swr);
    swrInRate_ = f->sample_rate;
    swrInFormat_ = f->format;
    av_channel_layout_uninit(&swrInLayout_);
    swrInLayout_ = inLayout;
}

void AudioTrackReader::place(int64_t pos, const float* data, int frames)
{
    const int ch = options_.channels;
    if (frames <= 0)
        return;
    // Small differences are rounding of time stamps; larger ones are gaps
    // (filled with silence) or overlaps (the repeated part is dropped).
    const int64_t tolerance = std::max<int64_t>(1, options_.sampleRate / 200);
    if (!havePos_) {
        nextPos_ = pos;
        havePos_ = true;
    } else if (pos > nextPos_ + tolerance) {
        nextPos_ = pos; // the gap is silence by construction below
    } else if (pos < nextPos_ - tolerance) {
        const int64_t drop = nextPos_ - pos;
        if (drop >= frames)
            return;
        data += drop * ch;
        frames -= static_cast<int>(drop);
    }
    const int64_t bufEnd = bufStart_ + static_cast<int64_t>(buf_.size()) / ch;
    if (buf_.empty())
        bufStart_ = nextPos_;
    else if (nextPos_ > bufEnd)
        buf_.resize(buf_.size() + static_cast<size_t>((nextPos_ - bufEnd) * ch), 0.0f);
    else if (nextPos_ < bufEnd) {
        const int64_t drop = bufEnd - nextPos_; // keep the earlier samples
        if (drop >= frames) {
            return;
        }
        data += drop * ch;
        frames -= static_cast<int>(drop);
        nextPos_ = bufEnd;
    }
    buf_.insert(buf_.end(), data, data + static_cast<size_t>(frames) * ch);
    nextPos_ += frames;
}

bool AudioTrackReader::decodeMore()
{
    loop_.errors = 0;
    while (!loop_.decoderEnded) {
        int r = avcodec_receive_frame(dec_.get(), frame_.get());
        if (r == 0) {
            if (frame_->nb_samples <= 0 || frame_->sample_rate <= 0) {
                av_frame_unref(frame_.get());
                continue;
            }
            if (!swr_ || frame_->sample_rate != swrInRate_ || frame_->format != swrInFormat_
                || av_channel_layout_compare(&frame_->ch_layout, &swrInLayout_) != 0)
                resetResampler(frame_.get());
            const int64_t pts = frame_->best_effort_timestamp != AV_NOPTS_VALUE ? frame_->best_effort_timestamp
                                                                                 : frame_->pts;
            const int outMax = static_cast<int>(
                av_rescale_rnd(swr_get_delay(swr_.get(), swrInRate_) + frame_->nb_samples, options_.sampleRate,
                               swrInRate_, AV_ROUND_UP)) + 32;
            scratch_.resize(static_cast<size_t>(outMax) * options_.channels);
            uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(scratch_.data())};
            const int delayOut = static_cast<int>(
                av_rescale_rnd(swr_get_delay(swr_.get(), swrInRate_), options_.sampleRate, swrInRate_, AV_ROUND_DOWN));
            const int got = swr_convert(swr_.get(), outPlanes, outMax,
                                        const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
            av_frame_unref(frame_.get());
            if (got < 0) {
                ++loop_.damaged;
                continue;
            }
            int64_t pos = pts != AV_NOPTS_VALUE
                ? av_rescale_q(pts, timeBase_, AVRational{1, options_.sampleRate}) - delayOut
                : (havePos_ ? nextPos_ : 0);
            place(pos, scratch_.data(), got);
            return true;
        }
        if (r == AVERROR_EOF) {
            loop_.decoderEnded = true;
            if (swr_) { // what the resampler still holds
                scratch_.resize(4096 * static_cast<size_t>(options_.channels));
                uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(scratch_.data())};
                const int got = swr_convert(swr_.get(), outPlanes, 4096, nullptr, 0);
                if (got > 0 && havePos_)
                    place(nextPos_, scratch_.data(), got);
            }
            return false;
        }
        if (r != AVERROR(EAGAIN)) {
            loop_.damagedFrame();
            continue;
        }
        loop_.feed(fmt_.get(), dec_.get(), packet_.get(), track_->streamIndex);
    }
    return false;
}

void AudioTrackReader::seekTo(int64_t pos)
{
    // A little before the wanted position: decoders need a run-in, and the
    // samples before `pos` are dropped on reading anyway.
    const int64_t target = av_rescale_q(std::max<int64_t>(0, pos - options_.sampleRate / 10),
                                        AVRational{1, options_.sampleRate}, timeBase_);
    int r = av_seek_frame(fmt_.get(), track_->streamIndex, target, AVSEEK_FLAG_BACKWARD);
    if (r < 0)
        r = av_seek_frame(fmt_.get(), track_->streamIndex, track_->startPts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    check(r, "Seeking in \"" + track_->path.filename().string() + "\"");
    avcodec_flush_buffers(dec_.get());
    swr_.reset();
    swrInRate_ = 0;
    loop_.restart();
    buf_.clear();
    havePos_ = false;
    bufStart_ = nextPos_ = 0;
    validFrom_ = pos;
}

void AudioTrackReader::read(int64_t pos, int frames, float* out)
{
    const int ch = options_.channels;
    std::fill(out, out + static_cast<size_t>(frames) * ch, 0.0f);
    if (frames <= 0)
        return;
    const int64_t end = pos + frames;
    auto bufEnd = [&] { return bufStart_ + static_cast<int64_t>(buf_.size()) / ch; };

    const bool started = havePos_ || loop_.inputEnded;
    if (started) {
        const bool backwards = pos < validFrom_;
        const bool farAhead = !loop_.decoderEnded && pos > bufEnd() + 2 * static_cast<int64_t>(options_.sampleRate);
        if (backwards || farAhead)
            seekTo(pos);
    } else if (pos > 2 * static_cast<int64_t>(options_.sampleRate)) {
        seekTo(pos);
    }

    while ((!havePos_ || bufEnd() < end) && decodeMore()) {
        // Drop what lies before the wanted position as it arrives, so a long
        // run-in never piles up.
        if (havePos_ && bufEnd() <= pos) {
            buf_.clear();
            bufStart_ = nextPos_;
            validFrom_ = std::max(validFrom_, pos);
        }
    }

    if (!buf_.empty()) {
        const int64_t s = std::max(pos, bufStart_);
        const int64_t e = std::min(end, bufEnd());
        if (e > s)
            std::memcpy(out + (s - pos) * ch, buf_.data() + (s - bufStart_) * ch,
                        static_cast<size_t>(e - s) * ch * sizeof(float));
        // Keep only what a following read can still want.
        validFrom_ = std::max(validFrom_, pos);
        if (pos > bufStart_) {
            const int64_t drop = std::min<int64_t>(pos - bufStart_, static_cast<int64_t>(buf_.size()) / ch);
            buf_.erase(buf_.begin(), buf_.begin() + drop * ch);
            bufStart_ += drop;
        }
    }
}

} // namespace quorbel::av
