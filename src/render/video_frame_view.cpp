#include "render/video_frame_view.h"

#include "platform/av/cpu_features.h"
#include "platform/av/parallel_rows.h"
#include "render/video_frame_kernels.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace quorbel {

extern const VideoFrameKernels kVideoFrameAvx2; // video_frame_avx2.cpp, where built

namespace {

const VideoFrameKernels kVideoFramePlain = {convertRowPlain, mixAcrossPlain, mixDownPlain, addBytesPlain,
                                            averageCellsPlain};

inline std::uint32_t byteOf(float v)
{
    // Branch-free clamp (min/max); v is never NaN here.
    return std::uint32_t(std::min(std::max(v, 0.0f), 255.0f) + 0.5f);
}

// Row `fr` (top first) of a 4:2:0 frame.
YuvRow yuvRow(const VideoFrameView& f, const YuvCoefficients& k, int fr)
{
    const std::uint8_t* y = f.planes[0] + qsizetype(fr) * f.strides[0];
    const std::uint8_t* u = f.planes[1] + qsizetype(fr / 2) * f.strides[1];
    const bool nv12 = f.layout == PixelLayout::nv12;
    const std::uint8_t* v = nv12 ? u + 1 : f.planes[2] + qsizetype(fr / 2) * f.strides[2];
    return YuvRow {y, u, v, nv12, f.width, k};
}

const std::uint32_t* bgraRow(const VideoFrameView& f, int fr)
{
    return reinterpret_cast<const std::uint32_t*>(f.planes[0] + qsizetype(fr) * f.strides[0]);
}

} // namespace

const VideoFrameKernels& plainVideoFrameKernels() { return kVideoFramePlain; }

const VideoFrameKernels* avx2VideoFrameKernels() { return QUORBEL_AVX2_TABLE(kVideoFrameAvx2); }

const VideoFrameKernels& videoFrameKernels()
{
    static const VideoFrameKernels& picked = av::pickKernels(kVideoFramePlain, avx2VideoFrameKernels());
    return picked;
}

YuvCoefficients yuvCoefficients(YuvMatrix matrix, YuvRange range)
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
        fx(2 * (1 - kr) * cs),
        fx(2 * kb * (1 - kb) / kg * cs),
        fx(2 * kr * (1 - kr) / kg * cs),
        fx(2 * (1 - kb) * cs),
    };
}

void convertRowPlain(const YuvRow& row, int x0, int n, std::uint32_t* out)
{
    for (int i = 0; i < n; ++i) {
        const int x = x0 + i;
        const int c = row.nv12 ? (x / 2) * 2 : x / 2;
        out[i] = toBgra(row.k, row.y[x], row.u[c], row.v[c]);
    }
}

void mixAcrossPlain(const std::uint32_t* row, const ColumnTapsView& t, const MixedRowView& out)
{
    for (int x = 0; x < t.n; ++x) {
        const std::uint32_t wx = std::uint32_t(t.w[x]), wx0 = 256 - wx;
        const std::uint32_t a = row[t.x0[x]], b = row[t.x1[x]];
        out.rb[x] = (a & 0xff00ff) * wx0 + (b & 0xff00ff) * wx;
        out.ga[x] = ((a >> 8) & 0xff00ff) * wx0 + ((b >> 8) & 0xff00ff) * wx;
    }
}

void mixDownPlain(const MixedRowView& top, const MixedRowView& bot, std::uint32_t wy, std::uint32_t* line, int n)
{
    const std::uint32_t wy0 = 256 - wy;
    auto mix = [&](std::uint32_t t, std::uint32_t b, int shift) {
        const std::uint32_t lo = ((t & 0xffff) * wy0 + (b & 0xffff) * wy + 32768) >> 16;
        const std::uint32_t hi = ((t >> 16) * wy0 + (b >> 16) * wy + 32768) >> 16;
        return (lo << shift) | (hi << (shift + 16));
    };
    for (int x = 0; x < n; ++x)
        line[x] = mix(top.rb[x], bot.rb[x], 0) | mix(top.ga[x], bot.ga[x], 8);
}

void addBytesPlain(const std::uint8_t* bytes, std::uint16_t* sums, int n)
{
    for (int i = 0; i < n; ++i)
        sums[i] = std::uint16_t(sums[i] + bytes[i]);
}

void averageCellsPlain(const std::uint16_t* columns, int q, std::uint32_t* out, int n)
{
    const float inv = 1.0f / float(q * q);
    for (int x = 0; x < n; ++x) {
        std::uint32_t s[3] = {0, 0, 0};
        const std::uint16_t* c = columns + std::size_t(x) * std::size_t(q) * 4;
        for (int i = 0; i < q; ++i, c += 4) {
            s[0] += c[0];
            s[1] += c[1];
            s[2] += c[2];
        }
        out[x] = byteOf(float(s[0]) * inv) | (byteOf(float(s[1]) * inv) << 8) | (byteOf(float(s[2]) * inv) << 16)
            | 0xff000000u;
    }
}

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
    return convertToBgra(videoFrameKernels(), f, dst);
}

bool convertToBgra(const VideoFrameKernels& k, const VideoFrameView& f, const Canvas& dst)
{
    if (!f.valid() || !dst.valid() || !f.bounds().contains(dst.bounds()))
        return false;
    // Frame row (top first) of the canvas's top row, and the first column.
    const int topRow = ImageRect::fromYUp(dst.bounds(), f.height).y;
    const int col0 = dst.x0;
    const YuvCoefficients coefficients = yuvCoefficients(f.matrix, f.range);
    av::parallelRows(0, dst.height, [&](int ra, int rb) {
        for (int r = ra; r < rb; ++r) {
            const int fr = topRow + r;
            auto* out = reinterpret_cast<std::uint32_t*>(dst.data + qsizetype(r) * dst.stride);
            if (f.layout == PixelLayout::bgra) {
                const std::uint32_t* in = bgraRow(f, fr) + col0;
                for (int x = 0; x < dst.width; ++x)
                    out[x] = in[x] | 0xff000000u;
                continue;
            }
            k.convertRow(yuvRow(f, coefficients, fr), col0, dst.width, out);
        }
    }, dst.width);
    return true;
}

namespace {

// The column taps of a scaled draw and the plan of their vector steps.
struct ColumnTaps {
    std::vector<std::int32_t> x0, x1, w, start, d0, d1;
    int size() const { return int(w.size()); }
    ColumnTapsView view() const
    {
        return {x0.data(), x1.data(), w.data(), start.data(), d0.data(), d1.data(), size()};
    }

    // Plans the steps for rows whose columns lo … hi may be read.
    void planLoads(int lo, int hi)
    {
        const int n = size();
        start.assign(std::size_t(n / 8), ColumnTapsView::kGather);
        d0.assign(std::size_t(n), 0);
        d1.assign(std::size_t(n), 0);
        for (int s = 0; s < n / 8; ++s) {
            const auto first = std::size_t(s) * 8;
            int mn = INT_MAX, mx = INT_MIN;
            for (std::size_t i = first; i < first + 8; ++i) {
                mn = std::min({mn, x0[i], x1[i]});
                mx = std::max({mx, x0[i], x1[i]});
            }
            const int base = std::min(mn, hi - 15);
            if (base < lo || mx - base > 15)
                continue;
            start[std::size_t(s)] = base;
            for (std::size_t i = first; i < first + 8; ++i) {
                d0[i] = x0[i] - base;
                d1[i] = x1[i] - base;
            }
        }
    }
};

// The mix of a source row across is the same for every output row that reads
// it, so it is made once and only the cheap vertical mix is per output row.
struct MixedRow {
    std::vector<std::uint32_t> rb, ga;
    MixedRowView view() { return {rb.data(), ga.data()}; }
};

// The last two mixed rows of a band: rows of output pixels step through the
// frame's rows in order, so most source rows are converted and mixed once.
class RowCache {
public:
    RowCache(const VideoFrameKernels& kernels, const VideoFrameView& f, const YuvCoefficients& k,
             const ColumnTaps& taps, int lo, int hi)
        : kernels_(kernels), f_(f), k_(k), taps_(taps.view()), lo_(lo & ~1), n_(std::max(0, hi - (lo & ~1) + 1)),
          converted_(f.layout == PixelLayout::bgra ? 0 : std::size_t(n_)) // BGRA rows are read in place
    {
        for (auto& m : rows_) {
            m.rb.resize(std::size_t(taps.size()));
            m.ga.resize(std::size_t(taps.size()));
        }
    }
    // Source row j (y-up) mixed across; the slot holding row `keep` is not reused.
    MixedRowView get(int j, int keep)
    {
        for (int s = 0; s < 2; ++s)
            if (which_[s] == j)
                return rows_[s].view();
        const int s = which_[0] == keep ? 1 : 0;
        which_[s] = j;
        const int fr = f_.height - 1 - j;
        if (f_.layout == PixelLayout::bgra) {
            kernels_.mixAcross(bgraRow(f_, fr), taps_, rows_[s].view());
        } else {
            kernels_.convertRow(yuvRow(f_, k_, fr), lo_, n_, converted_.data());
            kernels_.mixAcross(converted_.data() - lo_, taps_, rows_[s].view());
        }
        return rows_[s].view();
    }

private:
    const VideoFrameKernels& kernels_;
    const VideoFrameView& f_;
    const YuvCoefficients& k_;
    ColumnTapsView taps_;
    int lo_, n_;
    std::vector<std::uint32_t> converted_;
    MixedRow rows_[2];
    int which_[2] = {INT_MIN, INT_MIN};
};

} // namespace

bool drawScaledFrame(const Canvas& dst, const VideoFrameView& f, const QRect& srcValid, const AxisMap& map,
                     const QRect& area, const RowCoverage& coverage)
{
    return drawScaledFrame(videoFrameKernels(), dst, f, srcValid, map, area, coverage);
}

bool drawScaledFrame(const VideoFrameKernels& kernels, const Canvas& dst, const VideoFrameView& f,
                     const QRect& srcValid0, const AxisMap& map, const QRect& area0, const RowCoverage& coverage)
{
    if (!f.valid() || !dst.valid() || !map.isFinite())
        return false;
    const QRect area = area0.intersected(dst.bounds());
    const QRect valid = srcValid0.intersected(f.bounds());
    if (area.isEmpty() || valid.isEmpty())
        return true;
    std::vector<BilinearTap> cols, rows;
    axisTaps(cols, area.x(), area.right() + 1, map.sx, map.tx, 0, valid.x(), valid.right());
    axisTaps(rows, area.y(), area.bottom() + 1, map.sy, map.ty, 0, valid.y(), valid.bottom());
    // Per column: the two source columns and the weight in 1/256.
    ColumnTaps ct;
    for (const BilinearTap& c : cols) {
        ct.x0.push_back(c.i0);
        ct.x1.push_back(c.i1);
        ct.w.push_back(std::int32_t(c.w * 256.0f + 0.5f));
    }
    const YuvCoefficients k = yuvCoefficients(f.matrix, f.range);
    const int aw = area.width();

    // The columns the taps reach.
    int lumaLo = f.width, lumaHi = 0;
    for (int i = 0; i < ct.size(); ++i) {
        lumaLo = std::min({lumaLo, ct.x0[std::size_t(i)], ct.x1[std::size_t(i)]});
        lumaHi = std::max({lumaHi, ct.x0[std::size_t(i)], ct.x1[std::size_t(i)]});
    }
    if (lumaHi < lumaLo)
        return true;
    // The columns a row holds: the frame's own, or those RowCache converts.
    if (f.layout == PixelLayout::bgra)
        ct.planLoads(0, f.width - 1);
    else
        ct.planLoads(lumaLo & ~1, lumaHi);

    av::parallelRows(area.y(), area.bottom() + 1, [&](int ya, int yb) {
        std::vector<float> cov(static_cast<std::size_t>(aw));
        std::vector<std::uint32_t> line(static_cast<std::size_t>(aw));
        // Converted first, then sampled, as from a converted copy: the clamp
        // to 0…255 comes before the mix, so colours that leave the range at
        // sharp edges mix as they show. Only the rows and columns the taps
        // reach are converted, each once per band.
        RowCache rowCache(kernels, f, k, ct, lumaLo, lumaHi);
        for (int y = ya; y < yb; ++y) {
            const BilinearTap& ry = rows[std::size_t(y - area.y())];
            const std::uint32_t wy = std::uint32_t(ry.w * 256.0f + 0.5f);
            const MixedRowView top = rowCache.get(ry.i0, -1);
            const MixedRowView bot = rowCache.get(ry.i1, ry.i0);
            kernels.mixDown(top, bot, wy, line.data(), aw);
            if (f.layout == PixelLayout::bgra)
                for (std::uint32_t& p : line)
                    p |= 0xff000000u; // video is opaque
            coverage(y, area.x(), area.right() + 1, cov.data());
            blendLine(dst.pixels(y) + (area.x() - dst.x0), line.data(), cov.data(), aw);
        }
    }, aw);
    return true;
}

bool convertReduced(const VideoFrameView& f, const QRect& area, int q, const Canvas& dst)
{
    return convertReduced(videoFrameKernels(), f, area, q, dst);
}

bool convertReduced(const VideoFrameKernels& kernels, const VideoFrameView& f, const QRect& area, int q,
                    const Canvas& dst)
{
    // Cells of at most 256 rows keep the per-column sums within 16 bits.
    if (!f.valid() || !dst.valid() || q < 1 || q > 256 || area.isEmpty() || !f.bounds().contains(area)
        || area.width() % q != 0 || area.height() % q != 0 || dst.width != area.width() / q
        || dst.height != area.height() / q)
        return false;
    const YuvCoefficients k = yuvCoefficients(f.matrix, f.range);
    const int topRow = ImageRect::fromYUp(area, f.height).y; // frame row of the area's top
    const int n = area.width();
    av::parallelRows(0, dst.height, [&](int ra, int rb) {
        // Each pixel is converted before the cell is averaged, as from a converted copy.
        const std::size_t len = std::size_t(n);
        std::vector<std::uint32_t> converted(len);
        std::vector<std::uint16_t> columns(len * 4); // per source pixel and channel, the sum over the cell's rows
        for (int r = ra; r < rb; ++r) {
            std::fill(columns.begin(), columns.end(), std::uint16_t(0));
            for (int j = 0; j < q; ++j) {
                const int fr = topRow + r * q + j;
                const std::uint32_t* in;
                if (f.layout == PixelLayout::bgra) {
                    in = bgraRow(f, fr) + area.x();
                } else {
                    kernels.convertRow(yuvRow(f, k, fr), area.x(), n, converted.data());
                    in = converted.data();
                }
                kernels.addBytes(reinterpret_cast<const std::uint8_t*>(in), columns.data(), n * 4);
            }
            kernels.averageCells(columns.data(), q, reinterpret_cast<std::uint32_t*>(dst.data + qsizetype(r) * dst.stride),
                                 dst.width);
        }
    }, area.width());
    return true;
}

} // namespace quorbel
