#pragma once
// Pictures of one format and size whose memory is recycled: a frame handed
// out returns its memory to the pool when its last reference goes, and the
// next get() takes it again. A pipeline that makes one large picture per
// output frame then touches the same few buffers over and over instead of
// asking the allocator (and the kernel) for fresh pages every frame, which
// costs both time and, across threads, scattered memory that is never given
// back.

#include "platform/av/video_frame.h"

#include <memory>

struct AVBufferPool;

namespace quorbel::av {

class VideoFramePool {
public:
    // Throws MediaError for an impossible size.
    VideoFramePool(PixelFormat format, int width, int height, ColorRange range, ColorMatrix matrix);
    ~VideoFramePool(); // frames still out stay valid; their memory is freed when they go
    VideoFramePool(const VideoFramePool&) = delete;
    VideoFramePool& operator=(const VideoFramePool&) = delete;

    // A frame of the pool's format and size; its pixels are whatever the
    // memory held before (not cleared). Throws MediaError when out of memory.
    // Any thread.
    std::shared_ptr<VideoFrame> get();

    int width() const { return width_; }
    int height() const { return height_; }

private:
    PixelFormat format_;
    int width_, height_;
    ColorRange range_;
    ColorMatrix matrix_;
    int linesizes_[4] = {};
    int planeOffsets_[4] = {};
    int size_ = 0;
    AVBufferPool* pool_ = nullptr;
};

} // namespace quorbel::av
