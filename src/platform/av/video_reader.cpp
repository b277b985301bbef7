#include "platform/av/video_reader.h"

#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace quorbel::av {

namespace {
// Further ahead than this, a seek to the nearest key frame is cheaper than
// decoding every frame in between.
constexpr int64_t kFarAheadTicks = 2 * kTimescale;
} // namespace

VideoTrackReader::VideoTrackReader(std::shared_ptr<const AssetTrack> track, Options options)
    : track_(std::move(track)), options_(options), converter_(options.converterThreads)
{
    if (!track_ || track_->kind != MediaKind::video)
        throw MediaError("Not a video track.");
    fmt_ = openTrackInput(track_->path, track_->format, track_->streamIndex, "video");
    const AVStream* st = fmt_->streams[track_->streamIndex];
    timeBase_ = st->time_base;
    dec_ = openDecoder(st, options_.decoderThreads);
    packet_ = makePacket();
    if (options_.skipUnshownFrames)
        loop_.beforeSend = [this](const AVPacket& packet) { chooseDiscard(packet); };
}

VideoTrackReader::~VideoTrackReader() = default;

FramePtr VideoTrackReader::decodeOne()
{
    loop_.errors = 0;
    while (!loop_.decoderEnded) {
        FramePtr f = makeFrame();
        int r = avcodec_receive_frame(dec_.get(), f.get());
        if (r == 0) {
            int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
            if (pts == AV_NOPTS_VALUE)
                pts = lastPts_ == AV_NOPTS_VALUE ? track_->startPts : lastPts_ + 1;
            if (lastPts_ != AV_NOPTS_VALUE && pts <= lastPts_) {
                // Pictures come out in presentation order, each later than
                // the one before. One that is not (samples of zero duration)
                // has no place in time: the track counts as damaged from
                // here, rather than every later time waiting for a picture
                // that never comes.
                ++loop_.damaged;
                loop_.decoderEnded = true;
                break;
            }
            f->pts = pts;
            lastPts_ = pts;
            ++serial_;
            return f;
        }
        if (r == AVERROR_EOF) {
            loop_.decoderEnded = true;
            break;
        }
        if (r != AVERROR(EAGAIN)) {
            loop_.damagedFrame();
            continue;
        }
        if (const int stop = loop_.feed(fmt_.get(), dec_.get(), packet_.get(), track_->streamIndex))
            readError_ = "Reading \"" + track_->path.filename().string() + "\" stopped. " + readFailureText(stop);
    }
    ended_ = true;
    return nullptr;
}

bool VideoTrackReader::endedEarly() const
{
    if (sought_ || !loop_.inputEnded)
        return false;
    // The latest frame shown comes no earlier than the last sample decoded.
    const AVStream* st = fmt_->streams[track_->streamIndex];
    const int entries = avformat_index_get_entries_count(st);
    if (entries <= 0)
        return false;
    const AVIndexEntry* last = avformat_index_get_entry(const_cast<AVStream*>(st), entries - 1);
    return last && last->timestamp != AV_NOPTS_VALUE && (lastPts_ == AV_NOPTS_VALUE || lastPts_ < last->timestamp);
}

void VideoTrackReader::seekTo(int64_t ticks)
{
    sought_ = true;
    const int64_t target = fromTicks(ticks, timeBase_);
    int r = av_seek_frame(fmt_.get(), track_->streamIndex, target, AVSEEK_FLAG_BACKWARD);
    if (r < 0)
        r = av_seek_frame(fmt_.get(), track_->streamIndex, track_->startPts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    check(r, "Seeking in \"" + track_->path.filename().string() + "\"");
    avcodec_flush_buffers(dec_.get());
    loop_.restart();
    ended_ = false;
    lastPts_ = AV_NOPTS_VALUE;
    latestBeforeTarget_ = AV_NOPTS_VALUE;
    current_.reset();
    pending_.reset();
}

void VideoTrackReader::chooseDiscard(const AVPacket& packet)
{
    // Only pictures that nothing refers to are discarded, so every other
    // picture decodes exactly as without discarding. One is dropped only when
    // a packet presented later but still at or before the time has been sent:
    // the answer is at least that one, whatever the spacing of the frames.
    // (A frame-threaded decoder takes this setting with each packet too.)
    AVDiscard discard = AVDISCARD_DEFAULT;
    if (decodingTowards_ && packet.pts != AV_NOPTS_VALUE
        && compareTimes(packet.pts, timeBase_, *decodingTowards_, kTickBase) <= 0) {
        if (latestBeforeTarget_ != AV_NOPTS_VALUE && packet.pts < latestBeforeTarget_)
            discard = AVDISCARD_NONREF;
        else if (!(packet.flags & (AV_PKT_FLAG_DISCARD | AV_PKT_FLAG_CORRUPT)))
            latestBeforeTarget_ = packet.pts;
    }
    dec_->skip_frame = discard;
}

// True when the container's index holds a key frame later than `pts` and at
// or before `ticks`: decoding can start there rather than after `pts`.
bool VideoTrackReader::keyFrameAfter(int64_t pts, int64_t ticks) const
{
    AVStream* st = fmt_->streams[track_->streamIndex];
    const AVIndexEntry* key
        = avformat_index_get_entry_from_timestamp(st, fromTicks(ticks, timeBase_), AVSEEK_FLAG_BACKWARD);
    return key && key->timestamp > pts;
}

VideoFramePtr VideoTrackReader::converted(const AVFrame* f, FrameConverter& converter) const
{
    // A decoded picture already in the asked format, size and tags is shared,
    // not copied: the decoder never writes into a picture it has handed out.
    const VideoOutputFormat& o = options_.output;
    if (f->format == toAVPixelFormat(o.format) && o.format != PixelFormat::bgra && (o.width <= 0 || o.width == f->width)
        && (o.height <= 0 || o.height == f->height) && frameRange(f) == o.range
        && frameMatrix(f) == ColorMatrix::bt709) {
        auto out = VideoFrame::wrap(f, o.format, o.range, ColorMatrix::bt709);
        out->setTime(f->pts, timeBase_);
        return out;
    }
    auto out = converter.convert(f, options_.output);
    out->setTime(f->pts, timeBase_);
    return out;
}

std::optional<std::array<uint8_t, 256>> VideoTrackReader::lumaLevels(const AVFrame* like)
{
    const VideoOutputFormat& o = options_.output;
    if (o.format != PixelFormat::gray8 || (o.width > 0 && o.width != like->width)
        || (o.height > 0 && o.height != like->height) || like->width <= 0 || like->height <= 0)
        return std::nullopt;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(like->format));
    constexpr uint64_t kNotLuma = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL
        | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BAYER;
    if (!d || (d->flags & kNotLuma) || d->nb_components < 1 || d->comp[0].plane != 0 || d->comp[0].step != 1
        || d->comp[0].depth != 8 || d->comp[0].shift != 0 || d->comp[0].offset != 0)
        return std::nullopt;

    // A picture of the same kind whose luma bytes are scattered at random, so
    // that every byte meets many places and many neighbours: a conversion that
    // mixed in anything but the byte itself gives one byte two answers.
    FramePtr probe = makeFrame();
    probe->format = like->format;
    probe->width = like->width;
    probe->height = like->height;
    probe->color_range = like->color_range;
    probe->colorspace = like->colorspace;
    probe->color_primaries = like->color_primaries;
    probe->color_trc = like->color_trc;
    check(av_frame_get_buffer(probe.get(), 0), "A picture to compare conversions");
    for (int p = 1; p < 4 && probe->data[p]; ++p) {
        const int rows = p == 3 ? probe->height : -((-probe->height) >> d->log2_chroma_h);
        std::memset(probe->data[p], 128, static_cast<size_t>(probe->linesize[p]) * static_cast<size_t>(rows));
    }
    uint32_t seed = 0x9e3779b9u;
    for (int y = 0; y < probe->height; ++y) {
        uint8_t* row = probe->data[0] + static_cast<ptrdiff_t>(y) * probe->linesize[0];
        for (int x = 0; x < probe->width; ++x) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            row[x] = static_cast<uint8_t>(seed >> 24);
        }
    }
    const VideoFramePtr grey = converted(probe.get(), converter_);
    std::array<int, 256> level;
    level.fill(-1);
    for (int y = 0; y < probe->height; ++y) {
        const uint8_t* in = probe->data[0] + static_cast<ptrdiff_t>(y) * probe->linesize[0];
        const uint8_t* out = grey->plane(0) + static_cast<ptrdiff_t>(y) * grey->stride(0);
        for (int x = 0; x < probe->width; ++x) {
            int& l = level[in[x]];
            if (l < 0)
                l = out[x];
            else if (l != out[x])
                return std::nullopt;
        }
    }
    std::array<uint8_t, 256> levels {};
    for (size_t i = 0; i < levels.size(); ++i) {
        if (level[i] < 0)
            return std::nullopt; // a picture too small to try every byte
        levels[i] = static_cast<uint8_t>(level[i]);
    }
    return levels;
}

VideoFramePtr VideoTrackReader::next()
{
    const AVFrame* f = nextRaw();
    return f ? converted(f, converter_) : nullptr;
}

const AVFrame* VideoTrackReader::nextRaw()
{
    if (pending_) { // a frame already decoded ahead by frameAt
        rawHold_ = std::move(pending_);
    } else {
        rawHold_ = decodeOne();
    }
    current_.reset();
    return rawHold_.get();
}

VideoFramePtr VideoTrackReader::frameAt(int64_t ticks)
{
    auto atOrBefore = [&](const AVFrame* f) { return compareTimes(f->pts, timeBase_, ticks, kTickBase) <= 0; };
    auto farBefore = [&](const AVFrame* f) {
        return compareTimes(f->pts, timeBase_, ticks - kFarAheadTicks, kTickBase) < 0;
    };
    if (current_) {
        if (!atOrBefore(current_.get())) {
            // Going backwards; the first frame also answers every earlier time.
            if (current_->pts > track_->startPts)
                seekTo(ticks);
        } else if (farBefore(current_.get()) && (pending_ ? farBefore(pending_.get()) : !ended_)) {
            // Once the track has ended, its last picture answers every later
            // time: seeking would only decode the same pictures again.
            seekTo(ticks);
        } else if (options_.jumpToKeyFrames && keyFrameAfter((pending_ ? pending_ : current_)->pts, ticks)) {
            seekTo(ticks);
        }
    } else if (rawHold_ || lastPts_ != AV_NOPTS_VALUE) {
        // After sequential reading the position is unknown to frameAt.
        seekTo(ticks);
        rawHold_.reset();
    } else if (ticks - toTicks(track_->startPts, timeBase_) > kFarAheadTicks
               || (options_.jumpToKeyFrames && keyFrameAfter(track_->startPts, ticks))) {
        // Nothing read yet: a time far into the track starts from its key frame too.
        seekTo(ticks);
    }

    aimDiscards(ticks);
    for (;;) {
        if (!pending_) {
            pending_ = decodeOne();
            pendingSerial_ = serial_;
        }
        if (!pending_)
            break;
        if (!current_ || atOrBefore(pending_.get())) {
            current_ = std::move(pending_);
            currentSerial_ = pendingSerial_;
            continue;
        }
        break;
    }
    decodingTowards_.reset();
    return current_ ? currentPicture() : nullptr;
}

void VideoTrackReader::aimDiscards(int64_t ticks)
{
    if (!options_.skipUnshownFrames)
        return;
    // A packet found before an earlier time may lie past this one.
    if (latestBeforeTarget_ != AV_NOPTS_VALUE && compareTimes(latestBeforeTarget_, timeBase_, ticks, kTickBase) > 0)
        latestBeforeTarget_ = AV_NOPTS_VALUE;
    decodingTowards_ = ticks;
}

VideoFramePtr VideoTrackReader::currentPicture()
{
    if (convertedSerial_ != currentSerial_ || !currentConverted_) {
        currentConverted_ = converted(current_.get(), converter_);
        convertedSerial_ = currentSerial_;
    }
    return currentConverted_;
}

VideoFramePtr VideoTrackReader::frameWithin(int64_t from, int64_t to)
{
    auto before = [&](const AVFrame* f, int64_t t) { return compareTimes(f->pts, timeBase_, t, kTickBase) < 0; };
    auto after = [&](const AVFrame* f, int64_t t) { return compareTimes(f->pts, timeBase_, t, kTickBase) > 0; };
    if (current_ && !before(current_.get(), from)) {
        if (!after(current_.get(), to))
            return currentPicture(); // the frame on screen lies in the window
    } else if (current_ && pending_ && after(pending_.get(), to)) {
        return currentPicture(); // on screen through the whole window
    }
    // Going on from the frame decoded last is cheaper than a seek unless a key
    // frame lies between it and the window's end, or the window lies behind it.
    const AVFrame* at = pending_ ? pending_.get() : current_.get();
    if (!(at && before(at, from) && !keyFrameAfter(at->pts, to)))
        seekTo(to); // the last key frame at or before the window's end
    // The answer is the first picture from `from` on or the last one before
    // it, so pictures presented before a packet already sent that lies before
    // `from` are never it.
    aimDiscards(from - 1);
    for (;;) {
        if (!pending_) {
            pending_ = decodeOne();
            pendingSerial_ = serial_;
        }
        if (!pending_)
            break; // the track ended: its last frame stays on screen
        if (before(pending_.get(), from)) {
            current_ = std::move(pending_);
            currentSerial_ = pendingSerial_;
            continue;
        }
        // The first frame from the window's start on: taken when inside it;
        // past its end, the one before is the frame on screen as it opens.
        if (!after(pending_.get(), to) || !current_) {
            current_ = std::move(pending_);
            currentSerial_ = pendingSerial_;
        }
        break;
    }
    decodingTowards_.reset();
    return current_ ? currentPicture() : nullptr;
}

VideoFramePtr VideoTrackReader::keyFrameAtOrAfter(int64_t ticks)
{
    // Without AVSEEK_FLAG_BACKWARD the demuxer lands on the first key frame at
    // or after the time; a demuxer that cannot seek that way has none to offer.
    const int r = av_seek_frame(fmt_.get(), track_->streamIndex, fromTicks(ticks, timeBase_), 0);
    sought_ = true;
    avcodec_flush_buffers(dec_.get());
    loop_.restart();
    ended_ = false;
    latestBeforeTarget_ = AV_NOPTS_VALUE;
    current_.reset();
    pending_.reset();
    rawHold_.reset();
    if (r < 0) {
        // A failed seek may still have moved the demuxer: as after sequential
        // reading, the next frameAt seeks first.
        lastPts_ = track_->startPts;
        return nullptr;
    }
    lastPts_ = AV_NOPTS_VALUE;
    // The index counts decoding times; the key frame itself is the first
    // picture out, and only a reordered stream can put an earlier one first.
    for (FramePtr f = decodeOne(); f; f = decodeOne()) {
        if (compareTimes(f->pts, timeBase_, ticks, kTickBase) < 0)
            continue;
        current_ = std::move(f);
        currentSerial_ = serial_;
        return currentPicture();
    }
    return nullptr;
}

} // namespace quorbel::av
