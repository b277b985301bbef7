#include "platform/av/frame_converter.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace quorbel::av {

namespace {

int swsColorspace(ColorMatrix m)
{
    switch (m) {
    case ColorMatrix::bt709: return SWS_CS_ITU709;
    case ColorMatrix::bt601: return SWS_CS_ITU601;
    case ColorMatrix::bt2020: return SWS_CS_BT2020;
    }
    return SWS_CS_ITU709;
}

// The deprecated full-range "J" formats are the plain ones with a full range.
int dejpeg(int fmt, bool& full)
{
    switch (fmt) {
    case AV_PIX_FMT_YUVJ420P: full = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: full = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: full = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: full = true; return AV_PIX_FMT_YUV440P;
    default: return fmt;
    }
}

bool isRgbLike(int fmt)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(fmt));
    return d && (d->flags & AV_PIX_FMT_FLAG_RGB);
}

bool hasAlpha(int fmt)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(fmt));
    return d && (d->flags & AV_PIX_FMT_FLAG_ALPHA);
}

void premultiply(VideoFrame& f)
{
    for (int y = 0; y < f.height(); ++y) {
        uint8_t* p = f.plane(0) + static_cast<ptrdiff_t>(y) * f.stride(0);
        for (int x = 0; x < f.width(); ++x, p += 4) {
            const unsigned a = p[3];
            if (a == 255)
                continue;
            p[0] = static_cast<uint8_t>((p[0] * a + 127) / 255);
            p[1] = static_cast<uint8_t>((p[1] * a + 127) / 255);
            p[2] = static_cast<uint8_t>((p[2] * a + 127) / 255);
        }
    }
}

} // namespace

ColorMatrix frameMatrix(const AVFrame* f)
{
    switch (f->colorspace) {
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_FCC:
        return ColorMatrix::bt601;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return ColorMatrix::bt2020;
    default:
        return ColorMatrix::bt709; // BT.709 tagged or untagged
    }
}

ColorRange frameRange(const AVFrame* f)
{
    if (f->color_range == AVCOL_RANGE_JPEG)
        return ColorRange::full;
    bool full = false;
    dejpeg(f->format, full);
    if (full || isRgbLike(f->format))
        return ColorRange::full;
    return ColorRange::video;
}

SwsContext* FrameConverter::context(int srcFormat, int srcW, int srcH, ColorMatrix m, ColorRange r, int dstFormat,
                                    int dstW, int dstH, ColorRange dstRange, ColorMatrix dstMatrix)
{
    const Key key{srcFormat, srcW, srcH, dstFormat, dstW, dstH, m, r, dstRange, dstMatrix};
    if (sws_ && key == key_)
        return sws_.get();
    sws_.reset();
    SwsPtr ctx(sws_alloc_context());
    if (!ctx)
        throw MediaError("Out of memory for a picture converter.");
    const bool scaling = srcW != dstW || srcH != dstH;
    // Mild reductions (a screen to preview or proxy size) take the fast
    // bilinear path, about half again as fast; strong ones need the filtered
    // bilinear, or fine detail turns into noise.
    const bool mild = 2 * dstW >= srcW && 2 * dstH >= srcH;
    const int flags = !scaling ? SWS_POINT : (mild ? SWS_FAST_BILINEAR : SWS_BILINEAR);
    check(av_opt_set_int(ctx.get(), "srcw", srcW, 0), "Picture converter");
    check(av_opt_set_int(ctx.get(), "srch", srcH, 0), "Picture converter");
    check(av_opt_set_int(ctx.get(), "src_format", srcFormat, 0), "Picture converter");
    check(av_opt_set_int(ctx.get(), "dstw", dstW, 0), "Picture converter");
    check(av_opt_set_int(ctx.get(), "dsth", dstH, 0), "Picture converter");
    check(av_opt_set_int(ctx.get(), "dst_format", dstFormat, 0), "Picture converter");
    check(av_opt_set_int(ctx.get(), "sws_flags", flags, 0), "Picture converter");
    if (threads_ != 1)
        check(av_opt_set_int(ctx.get(), "threads", threads_, 0), "Picture converter");
    check(sws_init_context(ctx.get(), nullptr, nullptr), "Picture converter");
    const int srcFull = r == ColorRange::full ? 1 : 0;
    const int dstFull = dstRange == ColorRange::full ? 1 : 0;
    // Returns -1 when the formats take no colour details (e.g. RGB to RGB).
    sws_setColorspaceDetails(ctx.get(), sws_getCoefficients(swsColorspace(m)), srcFull,
                             sws_getCoefficients(swsColorspace(dstMatrix)), dstFull, 0, 1 << 16, 1 << 16);
    sws_ = std::move(ctx);
    key_ = key;
    return sws_.get();
}

void FrameConverter::convertInto(const AVFrame* src, ColorMatrix srcMatrix, ColorRange srcRange, VideoFrame& dst)
{
    bool jfull = false;
    const int srcFormat = dejpeg(src->format, jfull);
    if (jfull)
        srcRange = ColorRange::full;
    if (src->width <= 0 || src->height <= 0 || srcFormat < 0)
        throw MediaError("A decoded picture has no size.");
    const ColorRange dstRange = dst.format() == PixelFormat::bgra ? ColorRange::full : dst.range();
    SwsContext* sws = context(srcFormat, src->width, src->height, srcMatrix, srcRange,
                              toAVPixelFormat(dst.format()), dst.width(), dst.height(), dstRange, dst.matrix());
    uint8_t* dstData[4] = {dst.plane(0), dst.planeCount() > 1 ? dst.plane(1) : nullptr,
                           dst.planeCount() > 2 ? dst.plane(2) : nullptr, nullptr};
    int dstStride[4] = {dst.stride(0), dst.planeCount() > 1 ? dst.stride(1) : 0,
                        dst.planeCount() > 2 ? dst.stride(2) : 0, 0};
    const int rows = sws_scale(sws, src->data, src->linesize, 0, src->height, dstData, dstStride);
    if (rows <= 0)
        throw MediaError("A picture could not be converted.");
    if (dst.format() == PixelFormat::bgra && hasAlpha(srcFormat))
        premultiply(dst);
}

std::shared_ptr<VideoFrame> FrameConverter::convert(const AVFrame* src, const VideoOutputFormat& out)
{
    const int w = out.width > 0 ? out.width : src->width;
    const int h = out.height > 0 ? out.height : src->height;
    const ColorRange range = out.format == PixelFormat::bgra ? ColorRange::full : out.range;
    auto dst = VideoFrame::allocate(out.format, w, h, range, ColorMatrix::bt709, false);
    convertInto(src, frameMatrix(src), frameRange(src), *dst);
    return dst;
}

} // namespace quorbel::av
