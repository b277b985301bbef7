#pragma once
// Decodes one video track. Two ways in: next() walks the frames in
// presentation order; frameAt(t) answers the frame on screen at a time, the
// last frame whose presentation time is at or before t, compared exactly, so
// the irregular frame times of screen recordings hold correctly. It seeks only
// when asked to go backwards or far forwards.

#include "platform/av/asset.h"
#include "platform/av/av_support.h"
#include "platform/av/frame_converter.h"
#include "platform/av/video_frame.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quorbel::av {

class VideoTrackReader {
public:
    struct Options {
        VideoOutputFormat output;
        int decoderThreads = 1; // >1 or 0 (automatic) turns on frame threads
        int converterThreads = 1;
        // frameAt() jumps to the key frame before a later time whenever one lies
        // between the frame on screen and that time, instead of decoding every
        // frame up to it (for seeks, where waiting matters more than throughput).
        bool jumpToKeyFrames = false;
        // While frameAt() or frameWithin() decodes towards a time, pictures
        // presented before the one it answers that no other picture refers to
        // (unreferenced B-frames) are not decoded at all: a seek through a
        // reordered stream finishes sooner, answering the same pictures.
        bool skipUnshownFrames = false;
    };

    // Throws MediaError when the file or its decoder cannot be opened.
    VideoTrackReader(std::shared_ptr<const AssetTrack> track, Options options);
    ~VideoTrackReader();
    VideoTrackReader(const VideoTrackReader&) = delete;
    VideoTrackReader& operator=(const VideoTrackReader&) = delete;

    const AssetTrack& track() const { return *track_; }

    // The next frame in presentation order, converted; nullptr at the end of
    // the track (also when the rest of a damaged file cannot be read).
    VideoFramePtr next();

    // The next decoded frame without conversion (its time in avFrame()->pts
    // of the track's time base); nullptr at the end.
    const AVFrame* nextRaw();

    // A raw frame from nextRaw() in the output format, stamped with its time.
    VideoFramePtr convert(const AVFrame* raw) { return converted(raw, converter_); }
    // The same with the caller's converter. It touches nothing of the reader
    // that changes, so other threads may convert frames held from nextRaw()
    // while this one reads on.
    VideoFramePtr convert(const AVFrame* raw, FrameConverter& converter) const { return converted(raw, converter); }

    // The grey that each luma byte of pictures like `like` (format, size and
    // colour tags) becomes in an 8-bit grey output, when the conversion maps
    // every luma byte on its own: such a picture's grey can then be read from
    // its luma plane without converting it. Nothing when the output is not
    // 8-bit grey of the picture's size, when the picture has no 8-bit luma
    // plane, or when an output byte depends on more than its luma byte.
    std::optional<std::array<uint8_t, 256>> lumaLevels(const AVFrame* like);

    // The frame on screen at `ticks` of the track's media time. Before the
    // first frame it answers the first frame; nullptr when the track has none.
    VideoFramePtr frameAt(int64_t ticks);

    // The first key frame presented at or after `ticks`: the cheapest picture
    // from that time on, as nothing before it has to be decoded. nullptr when
    // no key frame follows. frameAt() goes on from there.
    VideoFramePtr keyFrameAtOrAfter(int64_t ticks);

    // Any frame on screen within [from, to] (ticks), as cheaply as decoding
    // allows: from the last key frame at or before `to` (or on from where the
    // reader already stands when that is nearer), the first frame presented
    // at or after `from`. When no frame is presented inside the window, the
    // one on screen as it opens. nullptr when the track has no frame there.
    VideoFramePtr frameWithin(int64_t from, int64_t to);

    // Frames decoded so far (pictures out of the decoder, converted or not).
    uint64_t decodedFrames() const { return serial_; }

    // Frames that the decoder refused (damaged data); reading goes on past them.
    int damagedPackets() const { return loop_.damaged; }
    // Set when reading the file stopped on an error rather than at its end.
    const std::string& readError() const { return readError_; }
    // True once a reader that went through the file from its start without
    // seeking met the end of the file before the last sample its index lists
    // (a file cut short reads as an ordinary end otherwise).
    bool endedEarly() const;

private:
    FramePtr decodeOne();
    void seekTo(int64_t ticks);
    bool keyFrameAfter(int64_t pts, int64_t ticks) const;
    void chooseDiscard(const AVPacket& packet);
    // With skipUnshownFrames: the packets sent from now on are discarded as
    // for an answer at `ticks` (decodingTowards_).
    void aimDiscards(int64_t ticks);
    VideoFramePtr converted(const AVFrame* f, FrameConverter& converter) const;
    // current_ in the output format, converted once per decoded frame.
    VideoFramePtr currentPicture();

    std::shared_ptr<const AssetTrack> track_;
    Options options_;
    FormatInput fmt_;
    CodecContext dec_;
    PacketPtr packet_;
    FrameConverter converter_;
    AVRational timeBase_{1, 1};
    DecodeLoop loop_;
    std::string readError_;
    int64_t lastPts_ = AV_NOPTS_VALUE;
    bool sought_ = false; // the reader has moved by a seek at least once (endedEarly() no longer applies)
    bool ended_ = false;  // decoding reached the end of what can be read since the last seek

    // The time frameAt or frameWithin decodes towards (ticks), for skipUnshownFrames, and the
    // latest presentation time of a packet sent since the last seek that lies
    // at or before it: a picture before that one is never the one answered.
    std::optional<int64_t> decodingTowards_;
    int64_t latestBeforeTarget_ = AV_NOPTS_VALUE;

    FramePtr current_;  // frame on screen for the last frameAt
    FramePtr pending_;  // the frame after current_, decoded ahead
    uint64_t serial_ = 0;          // counts decoded frames
    uint64_t currentSerial_ = 0;   // serial of current_
    uint64_t pendingSerial_ = 0;
    uint64_t convertedSerial_ = ~uint64_t{0};
    VideoFramePtr currentConverted_;
    FramePtr rawHold_;
};

} // namespace quorbel::av
