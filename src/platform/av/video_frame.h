#pragma once
// A picture with its planes, strides, pixel format, colour tags and
// presentation time. The memory is a reference-counted FFmpeg buffer, so
// frames are cheap to share between threads; the pixels of a frame handed out
// by a reader are never changed afterwards.

#include "platform/av/media_time.h"

#include <array>
#include <cstdint>
#include <memory>

struct AVFrame;

namespace quorbel::av {

enum class PixelFormat {
    bgra,    // 8-bit B, G, R, A in memory, alpha premultiplied
    nv12,    // 8-bit 4:2:0, luma plane + interleaved CbCr plane
    yuv420p, // 8-bit 4:2:0, three planes
    gray8,   // 8-bit luma only
};

enum class ColorRange { video, full };  // limited 16–235 or full 0–255
enum class ColorMatrix { bt709, bt601, bt2020 };

class VideoFrame {
public:
    // A new frame with its own zeroed memory (rows aligned for SIMD).
    static std::shared_ptr<VideoFrame> allocate(PixelFormat format, int width, int height,
                                                ColorRange range = ColorRange::full,
                                                ColorMatrix matrix = ColorMatrix::bt709, bool clear = true);
    // Wraps a frame that already holds pixels (takes a reference to it).
    static std::shared_ptr<VideoFrame> wrap(const AVFrame* frame, PixelFormat format, ColorRange range,
                                            ColorMatrix matrix);

    PixelFormat format() const { return format_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int planeCount() const;
    uint8_t* plane(int i) const { return planes_[static_cast<size_t>(i)]; }
    int stride(int i) const { return strides_[static_cast<size_t>(i)]; }
    ColorRange range() const { return range_; }
    ColorMatrix matrix() const { return matrix_; }

    // Presentation time: exact value in the source's time base.
    int64_t pts() const { return pts_; }
    AVRational timeBase() const { return timeBase_; }
    int64_t ticks() const { return av_rescale_q(pts_, timeBase_, kTickBase); }
    double seconds() const { return static_cast<double>(pts_) * av_q2d(timeBase_); }
    void setTime(int64_t pts, AVRational timeBase) { pts_ = pts; timeBase_ = timeBase; }

    // The underlying FFmpeg frame (for encoders and converters).
    const AVFrame* avFrame() const { return frame_.get(); }

private:
    VideoFrame() = default;
    std::shared_ptr<AVFrame> frame_;
    PixelFormat format_ = PixelFormat::bgra;
    int width_ = 0, height_ = 0;
    std::array<uint8_t*, 3> planes_{};
    std::array<int, 3> strides_{};
    ColorRange range_ = ColorRange::full;
    ColorMatrix matrix_ = ColorMatrix::bt709;
    int64_t pts_ = 0;
    AVRational timeBase_{1, static_cast<int>(kTimescale)};
};

using VideoFramePtr = std::shared_ptr<const VideoFrame>;

// The FFmpeg pixel format of ours.
int toAVPixelFormat(PixelFormat f);

} // namespace quorbel::av
