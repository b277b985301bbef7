#pragma once
// The loops that read decoded video frames, as one table of function
// pointers: the plain loops and the AVX2 ones (video_frame_avx2.cpp) give the
// same bytes. video_frame_view.h's functions run the table picked once per
// process; the overloads below take a table, so that both can be run side by
// side. Internal to render/.

#include "render/video_frame_view.h"

#include <cstdint>

namespace quorbel {

struct YuvCoefficients {
    // Fixed point, 16 fractional bits.
    int yOffset, yScale;
    int rv, gu, gv, bu;
};

YuvCoefficients yuvCoefficients(YuvMatrix matrix, YuvRange range);

// One row of a 4:2:0 frame: its luma row, the chroma rows that serve it (for
// NV12, v is u + 1 and both step two bytes a pixel pair) and the frame's width.
struct YuvRow {
    const std::uint8_t* y;
    const std::uint8_t* u;
    const std::uint8_t* v;
    bool nv12;
    int width;
    YuvCoefficients k;
};

// The column taps of a scaled draw, one array per field so that eight output
// columns load with plain vector loads: source columns x0, x1 and the weight w
// of x1 in 1/256. Steps of eight columns whose taps all lie in sixteen source
// columns of the row load those and pick from them, the others gather: per
// step `start` is the first of the sixteen (kGather: none), d0 and d1 the
// columns' taps from there.
struct ColumnTapsView {
    static constexpr std::int32_t kGather = INT32_MIN;
    const std::int32_t* x0;
    const std::int32_t* x1;
    const std::int32_t* w;
    const std::int32_t* start;
    const std::int32_t* d0;
    const std::int32_t* d1;
    int n;
};

// One source row mixed across: per output column, blue and red, and green and
// alpha, each mixed by the column weight into 16-bit halves of one word.
struct MixedRowView {
    std::uint32_t* rb;
    std::uint32_t* ga;
};

struct VideoFrameKernels {
    // Columns [x0, x0 + n) of a row to opaque BGRA.
    void (*convertRow)(const YuvRow& row, int x0, int n, std::uint32_t* out);
    // A BGRA row (indexed by source column) mixed across.
    void (*mixAcross)(const std::uint32_t* row, const ColumnTapsView& taps, const MixedRowView& out);
    // The vertical mix of two mixed rows, weight of `bot` wy in 1/256: the
    // fixed-point bilinear of the four source pixels under each output pixel.
    void (*mixDown)(const MixedRowView& top, const MixedRowView& bot, std::uint32_t wy, std::uint32_t* line, int n);
    // sums[i] += bytes[i] for i < n.
    void (*addBytes)(const std::uint8_t* bytes, std::uint16_t* sums, int n);
    // n opaque pixels, each the mean of q columns of `columns` (per source
    // pixel its four channels, each summed over q rows), rounded after
    // clamping to 0…255; alpha is set to opaque.
    void (*averageCells)(const std::uint16_t* columns, int q, std::uint32_t* out, int n);
};

const VideoFrameKernels& videoFrameKernels();
const VideoFrameKernels& plainVideoFrameKernels();
// Null where no vector table is built.
const VideoFrameKernels* avx2VideoFrameKernels();

void convertRowPlain(const YuvRow& row, int x0, int n, std::uint32_t* out);
void mixAcrossPlain(const std::uint32_t* row, const ColumnTapsView& taps, const MixedRowView& out);
void mixDownPlain(const MixedRowView& top, const MixedRowView& bot, std::uint32_t wy, std::uint32_t* line, int n);
void addBytesPlain(const std::uint8_t* bytes, std::uint16_t* sums, int n);
void averageCellsPlain(const std::uint16_t* columns, int q, std::uint32_t* out, int n);

// video_frame_view.h's functions through a given table.
bool convertToBgra(const VideoFrameKernels& k, const VideoFrameView& frame, const Canvas& dst);
bool drawScaledFrame(const VideoFrameKernels& k, const Canvas& dst, const VideoFrameView& frame,
                     const QRect& srcValid, const AxisMap& map, const QRect& area, const RowCoverage& coverage);
bool convertReduced(const VideoFrameKernels& k, const VideoFrameView& frame, const QRect& area, int q,
                    const Canvas& dst);

namespace {

// One channel from its sum in 16 fractional bits: rounded, then clamped.
inline std::uint32_t channelOf(std::int32_t sum)
{
    const std::int32_t v = (sum + 32768) >> 16;
    return std::uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One pixel of Y, U, V to opaque BGRA, in the integers every path uses, so
// that all of them give the same bytes.
inline std::uint32_t toBgra(const YuvCoefficients& k, int y, int u, int v)
{
    const std::int32_t ys = (y - k.yOffset) * k.yScale;
    u -= 128;
    v -= 128;
    return channelOf(ys + k.bu * u) | (channelOf(ys - (k.gu * u + k.gv * v)) << 8) | (channelOf(ys + k.rv * v) << 16)
        | 0xff000000u;
}

} // namespace

} // namespace quorbel
