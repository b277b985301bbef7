#pragma once
// Small RAII owners for FFmpeg objects and the error type of the media layer.
// Every FFmpeg call in this layer goes through check() or an explicit test so
// that a broken file becomes a sentence, never a crash.

#include "model/quorbel_error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace quorbel::av {

// A failure of the media layer itself (a file that does not open, a decoder or
// encoder that refuses). It is a QuorbelError so callers show its message the
// same way; the message names what failed and FFmpeg's reason.
class MediaError : public QuorbelError {
public:
    using QuorbelError::QuorbelError;
};

std::string errorText(int averror);

// A sentence for people about a file that could not be read: FFmpeg's own
// wording ("Invalid data found…", "Not yet implemented in FFmpeg…") is for
// developers. Damaged and foreign files alike get kDamagedFile.
inline constexpr const char* kDamagedFile = "This file is damaged or not a recording Quorbel can read.";
std::string readFailureText(int averror);

// Throws MediaError("<what>: <reason>") when ret < 0; returns ret otherwise.
int check(int ret, const std::string& what);

struct FormatInputDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct FormatOutputDeleter {
    void operator()(AVFormatContext* c) const;
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};
struct SwrDeleter {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FilterGraphDeleter {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};

using FormatInput = std::unique_ptr<AVFormatContext, FormatInputDeleter>;
using FormatOutput = std::unique_ptr<AVFormatContext, FormatOutputDeleter>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;

// FFmpeg's own chatter (encoder statistics, probing notes) stays out of the
// program's log; errors still show. Called by every entry point of the layer.
void quietLibraryLog();

FramePtr makeFrame();
PacketPtr makePacket();
// A new reference to the pictures (or samples) and properties of `frame`;
// null when out of memory.
FramePtr cloneFrame(const AVFrame* frame);

// Which demuxers may read a file. Recordings, their parts, the editing copy and
// the exports are our own QuickTime/MP4 files; music may be any common audio
// file; the self-check reads back the GIFs it wrote. No other demuxer ever
// sees a file, so a file cannot name other files or URLs (playlists, concat
// lists) for FFmpeg to read instead.
enum class InputFormat { movie, audio, gif };

// Opens a regular file (after links) through FFmpeg's file protocol alone and
// reads its stream information. Anything else (a FIFO, a device, a folder) is
// refused before it is opened, so nothing blocks on it. Throws MediaError with
// the file's name and a sentence for people when it cannot be opened or is not
// a file of `format`.
FormatInput openInput(const std::filesystem::path& path, InputFormat format = InputFormat::movie);

// Opens a file for reading one of its streams alone: the others are discarded
// by the demuxer. Throws MediaError when the stream is no longer there
// (`kind` names it in the message: "video", "audio").
FormatInput openTrackInput(const std::filesystem::path& path, InputFormat format, int streamIndex, const char* kind);

// A decoder for one stream of an open input. `threads` 0 lets FFmpeg choose,
// 1 decodes on the calling thread alone; frame threads are used when > 1.
CodecContext openDecoder(const AVStream* stream, int threads);

// The input side of a track reader's decode loop: what has been read and
// sent, and how much of the file was damaged.
struct DecodeLoop {
    bool inputEnded = false;
    bool flushSent = false;
    bool decoderEnded = false;
    int damaged = 0;
    int errors = 0; // of the current call; past a limit the decoder counts as ended
    // Sees each packet of the stream just before the decoder gets it (to set
    // what the decoder may discard of that packet).
    std::function<void(const AVPacket&)> beforeSend;

    void restart() { inputEnded = flushSent = decoderEnded = false; }
    // A receive error other than EAGAIN or EOF: a damaged frame.
    void damagedFrame();
    // The decoder answered EAGAIN: sends it the next packet of `streamIndex`,
    // or the flush once the file has ended. Returns av_read_frame's error when
    // reading stopped before the end of the file, else 0.
    int feed(AVFormatContext* fmt, AVCodecContext* dec, AVPacket* packet, int streamIndex);
};

// Exact comparisons between times of different time bases, free of rounding.
// Returns <0, 0, >0 like a <=> b for a·ta against b·tb.
int compareTimes(int64_t a, AVRational ta, int64_t b, AVRational tb);

} // namespace quorbel::av
