#include "platform/av/av_support.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <cerrno>
#include <cstdio>
#include <mutex>

#include <sys/stat.h>

namespace quorbel::av {

std::string errorText(int averror)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(averror, buf, sizeof buf) < 0)
        return "error " + std::to_string(averror);
    return buf;
}

std::string readFailureText(int averror)
{
    switch (averror) {
    case AVERROR(ENOENT):
        return "The file is missing.";
    case AVERROR(EACCES):
    case AVERROR(EPERM):
        return "Quorbel isn't allowed to read it.";
    case AVERROR(ENOMEM):
        return "There isn't enough memory to read it.";
    case AVERROR(EIO):
        return "The disk could not be read.";
    default:
        return kDamagedFile;
    }
}

int check(int ret, const std::string& what)
{
    if (ret < 0)
        throw MediaError(what + ": " + errorText(ret));
    return ret;
}

void FormatOutputDeleter::operator()(AVFormatContext* c) const
{
    if (!c)
        return;
    if (c->pb && !(c->oformat->flags & AVFMT_NOFILE))
        avio_closep(&c->pb);
    avformat_free_context(c);
}

void quietLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

FramePtr makeFrame()
{
    FramePtr f(av_frame_alloc());
    if (!f)
        throw MediaError("Out of memory for a media frame.");
    return f;
}

PacketPtr makePacket()
{
    PacketPtr p(av_packet_alloc());
    if (!p)
        throw MediaError("Out of memory for a media packet.");
    return p;
}

FramePtr cloneFrame(const AVFrame* frame)
{
    return FramePtr(frame ? av_frame_clone(frame) : nullptr);
}

namespace {

// Demuxers for music: the audio files people keep.
constexpr const char* kAudioDemuxers = "mov,mp3,wav,flac,ogg,aac,aiff,caf,w64,matroska,asf";

} // namespace

FormatInput openInput(const std::filesystem::path& path, InputFormat format)
{
    quietLibraryLog();
    const std::string name = path.filename().string();
    const auto refuse = [&](const std::string& reason) -> MediaError {
        return MediaError("Couldn't open \"" + name + "\". " + reason);
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw refuse(readFailureText(AVERROR(errno)));
    if (!S_ISREG(st.st_mode))
        throw refuse(kDamagedFile);

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const AVInputFormat* demuxer = nullptr;
    switch (format) {
    case InputFormat::movie:
        demuxer = av_find_input_format("mov");
        av_dict_set(&options, "enable_drefs", "0", 0); // never follow references to other files
        break;
    case InputFormat::gif:
        demuxer = av_find_input_format("gif");
        break;
    case InputFormat::audio:
        av_dict_set(&options, "format_whitelist", kAudioDemuxers, 0);
        break;
    }
    // The "file:" prefix keeps a name with a colon from reading as a protocol.
    const std::string url = "file:" + path.string();
    AVFormatContext* raw = nullptr;
    int ret = avformat_open_input(&raw, url.c_str(), demuxer, &options);
    av_dict_free(&options);
    if (ret < 0)
        throw refuse(readFailureText(ret));
    FormatInput ctx(raw);
    ret = avformat_find_stream_info(ctx.get(), nullptr);
    if (ret < 0)
        throw refuse(readFailureText(ret));
    return ctx;
}

FormatInput openTrackInput(const std::filesystem::path& path, InputFormat format, int streamIndex, const char* kind)
{
    FormatInput fmt = openInput(path, format);
    if (streamIndex < 0 || static_cast<unsigned>(streamIndex) >= fmt->nb_streams)
        throw MediaError(std::string("The ") + kind + " track of \"" + path.filename().string() + "\" is gone.");
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        fmt->streams[i]->discard = static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    return fmt;
}

namespace {
constexpr int kMaxDecodeErrors = 10000;
} // namespace

void DecodeLoop::damagedFrame()
{
    ++damaged;
    if (++errors > kMaxDecodeErrors)
        decoderEnded = true;
}

int DecodeLoop::feed(AVFormatContext* fmt, AVCodecContext* dec, AVPacket* packet, int streamIndex)
{
    if (inputEnded) {
        if (flushSent) { // the decoder wants input it cannot get
            decoderEnded = true;
            return 0;
        }
        flushSent = true;
        const int r = avcodec_send_packet(dec, nullptr);
        if (r < 0 && r != AVERROR_EOF)
            decoderEnded = true;
        return 0;
    }
    int r = av_read_frame(fmt, packet);
    if (r < 0) {
        // The end, or the rest of a damaged file: either way nothing more can
        // be read, and what was decoded stays valid.
        inputEnded = true;
        return r == AVERROR_EOF ? 0 : r;
    }
    if (packet->stream_index == streamIndex) {
        if (beforeSend)
            beforeSend(*packet);
        r = avcodec_send_packet(dec, packet);
        if (r < 0 && r != AVERROR(EAGAIN))
            ++damaged;
        if (r < 0 && ++errors > kMaxDecodeErrors)
            decoderEnded = true;
    }
    av_packet_unref(packet);
    return 0;
}

CodecContext openDecoder(const AVStream* stream, int threads)
{
    // FFmpeg's reasons ("Not yet implemented in FFmpeg, patches welcome")
    // go to the log; people get a sentence.
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        std::fprintf(stderr, "[Quorbel] Media: no decoder for %s\n", avcodec_get_name(stream->codecpar->codec_id));
        throw MediaError(kDamagedFile);
    }
    CodecContext ctx(avcodec_alloc_context3(codec));
    if (!ctx)
        throw MediaError("Out of memory for a decoder.");
    check(avcodec_parameters_to_context(ctx.get(), stream->codecpar), "Decoder parameters");
    ctx->pkt_timebase = stream->time_base;
    ctx->thread_count = threads;
    ctx->thread_type = threads == 1 ? 0 : (FF_THREAD_FRAME | FF_THREAD_SLICE);
    if (const int r = avcodec_open2(ctx.get(), codec, nullptr); r < 0) {
        std::fprintf(stderr, "[Quorbel] Media: the %s decoder refused the stream: %s\n", codec->name,
                     errorText(r).c_str());
        throw MediaError(readFailureText(r));
    }
    return ctx;
}

int compareTimes(int64_t a, AVRational ta, int64_t b, AVRational tb)
{
    // a·ta.num/ta.den vs b·tb.num/tb.den, cross-multiplied in 128 bits.
    const __int128 l = static_cast<__int128>(a) * ta.num * tb.den;
    const __int128 r = static_cast<__int128>(b) * tb.num * ta.den;
    return l < r ? -1 : (l > r ? 1 : 0);
}

} // namespace quorbel::av
