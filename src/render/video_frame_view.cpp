#include "render/video_frame_view.h"

#include <algorithm>
#include <cstring>

namespace quorbel {

namespace {

struct YuvCoefficients {
    // Fixed point, 16 fractional bits.
    int yOffset, yScale, cScale;
    int rv, gu, gv, bu;
};

YuvCoefficients coefficients(YuvMatrix matrix, YuvRange range)
{
    double kr = 0.2126, kb = 0.0722;
    if (matrix == YuvMatrix::bt601) {
        kr = 0.299;
        kb = 0.114;
    } else if (matrix == YuvMatrix::bt2020) {
        kr = 0.2627;
        kb = 0.0593;
    }
    const double kg = 1 - kr - kb;
    const bool full = range == YuvRange::full;
    const double ys = full ? 1.0 : 255.0 / 219.0;
    const double cs = full ? 1.0 : 255.0 / 224.0;
    auto fx = [](double v) { return int(v * 65536.0 + (v >= 0 ? 0.5 : -0.5)); };
    return YuvCoefficients {
        full ? 0 : 16,
        fx(ys),
        fx(cs),
        fx(2 * (1 - kr) * cs),
        fx(2 * kb * (1 - kb) / kg * cs),
        fx(2 * kr * (1 - kr) / kg * cs),
        fx(2 * (1 - kb) * cs),
    };
}

inline std::uint32_t clampByte(int v)
{
    v = (v + 32768) >> 16;
    return std::uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace

bool VideoFrameView::valid() const
{
    if (width <= 0 || height <= 0 || !bitmapSizeAllowed(width, height))
        return false;
    switch (layout) {
    case PixelLayout::bgra:
        return planes[0] && strides[0] >= qsizetype(width) * 4;
    case PixelLayout::nv12:
        return planes[0] && planes[1] && strides[0] >= width && strides[1] >= ((width + 1) / 2) * 2;
    case PixelLayout::yuv420p:
        return planes[0] && planes[1] && planes[2] && strides[0] >= width && strides[1] >= (width + 1) / 2
            && strides[2] >= (width + 1) / 2;
    }
    return false;
}

VideoFrameView VideoFrameView::fromImage(const QImage& image)
{
    VideoFrameView v;
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return v;
    v.layout = PixelLayout::bgra;
    v.width = image.width();
    v.height = image.height();
    v.planes[0] = image.constBits();
    v.strides[0] = image.bytesPerLine();
    return v;
}

bool convertToBgra(const VideoFrameView& f, const Canvas& dst)
{
    if (!f.valid() || !dst.valid() || !f.bounds().contains(dst.bounds()))
        return false;
    const YuvCoefficients k = coefficients(f.matrix, f.range);
    // Frame row (top first) of the canvas's top row, and the first column.
    const int topRow = f.height - (dst.y0 + dst.height);
    const int col0 = dst.x0;
    parallelRows(0, dst.height, [&](int ra, int rb) {
        for (int r = ra; r < rb; ++r) {
            const int fr = topRow + r;
            auto* out = reinterpret_cast<std::uint32_t*>(dst.data + qsizetype(r) * dst.stride);
            if (f.layout == PixelLayout::bgra) {
                const auto* in = reinterpret_cast<const std::uint32_t*>(f.planes[0] + qsizetype(fr) * f.strides[0]) + col0;
                for (int x = 0; x < dst.width; ++x)
                    out[x] = in[x] | 0xff000000u;
                continue;
            }
            const std::uint8_t* yRow = f.planes[0] + qsizetype(fr) * f.strides[0];
            const std::uint8_t* uRow = f.planes[1] + qsizetype(fr / 2) * f.strides[1];
            const std::uint8_t* vRow = f.layout == PixelLayout::yuv420p ? f.planes[2] + qsizetype(fr / 2) * f.strides[2] : nullptr;
            for (int x = 0; x < dst.width; ++x) {
                const int fx = col0 + x;
                int u, v;
                if (f.layout == PixelLayout::nv12) {
                    u = uRow[(fx / 2) * 2];
                    v = uRow[(fx / 2) * 2 + 1];
                } else {
                    u = uRow[fx / 2];
                    v = vRow[fx / 2];
                }
                const int y = (int(yRow[fx]) - k.yOffset) * k.yScale;
                u -= 128;
                v -= 128;
                const std::uint32_t R = clampByte(y + k.rv * v);
                const std::uint32_t G = clampByte(y - k.gu * u - k.gv * v);
                const std::uint32_t B = clampByte(y + k.bu * u);
                out[x] = B | (G << 8) | (R << 16) | 0xff000000u;
            }
        }
    });
    return true;
}

} // namespace quorbel
