#pragma once
// Pictures of one video track at chosen times: the frame on screen at each
// time, optionally turned by the track's display transform and fitted into a
// largest size. Times outside the track's range are refused.

#include "platform/av/video_reader.h"

#include <memory>

namespace quorbel::av {

class ImageGenerator {
public:
    struct Options {
        int maxWidth = 0;  // 0: no limit
        int maxHeight = 0;
        bool applyTransform = false;
        int decoderThreads = 1;
        // Ticks of 1/600 s that a picture may lie before or after the time
        // asked for; 0: the frame on screen at exactly that time. Any frame
        // in the window will do, so decoding stops at the first one in it.
        int64_t tolerance = 0;
    };
    // Throws MediaError when the track cannot be opened.
    ImageGenerator(std::shared_ptr<const AssetTrack> track, Options options);

    // A BGRA picture of the frame on screen at `ticks` of the track's media
    // time (or within the tolerance of it); nullptr when the time lies before
    // the track's range, at or after its end, or the track has no picture there.
    VideoFramePtr imageAt(int64_t ticks);

    // As imageAt, for the first key frame at or after `ticks` (see
    // VideoTrackReader::keyFrameAtOrAfter); nullptr when none follows within
    // the track's range.
    VideoFramePtr keyImageAtOrAfter(int64_t ticks);

    // The size pictures come out at (after transform and fitting).
    int width() const { return outW_; }
    int height() const { return outH_; }

    // Frames decoded so far, to see what an answer cost.
    uint64_t decodedFrames() const { return reader_->decodedFrames(); }

private:
    VideoFramePtr turned(VideoFramePtr f) const;

    std::shared_ptr<const AssetTrack> track_;
    Options options_;
    std::unique_ptr<VideoTrackReader> reader_;
    int scaledW_ = 0, scaledH_ = 0; // before turning
    int outW_ = 0, outH_ = 0;
    bool swapAxes_ = false, flipX_ = false, flipY_ = false;
};

} // namespace quorbel::av
