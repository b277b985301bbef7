#include "render/line_sampler.h"

#include "platform/av/parallel_rows.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace quorbel {

void axisTaps(std::vector<BilinearTap>& out, int begin, int end, double s, double t, double srcOrigin, int lo, int hi)
{
    out.resize(std::size_t(std::max(0, end - begin)));
    for (int X = begin; X < end; ++X) {
        const double u = (X + 0.5 - t) / s - srcOrigin - 0.5;
        const double fl = std::floor(u);
        int i0 = floorInt(fl);
        float w = float(u - fl);
        int i1 = i0 + 1;
        if (i0 < lo) {
            i0 = i1 = lo;
            w = 0;
        } else if (i1 > hi) {
            i0 = i1 = hi;
            w = 0;
        }
        out[std::size_t(X - begin)] = {i0, i1, w};
    }
}

PairTap pairTap(int i0, std::int32_t wa, std::int32_t wb, int width)
{
    if (i0 >= 0 && i0 + 1 < width)
        return {i0, wa | (wb << 16)};
    if (i0 == width - 1)
        return {i0 - 1, wa << 16};
    if (i0 == -1)
        return {0, wb};
    return {0, 0};
}

void averageLinePlain(const LinePlan& plan, const SampleRows* rows, bool over, std::uint32_t* line)
{
    // Sample after sample over the whole line, the sums kept per pixel and
    // channel; each thread keeps its own sums from line to line.
    const std::size_t width = std::size_t(plan.width);
    thread_local std::vector<std::int64_t> acc;
    acc.assign(width * 4, 0);
    for (int i = 0; i < plan.samples; ++i) {
        const std::uint32_t *r0 = rows[i].r0, *r1 = rows[i].r1;
        const std::int32_t wy0 = rows[i].wy & 0xffff, wy1 = rows[i].wy >> 16;
        const PairTap* ct = plan.cols + std::size_t(i) * width;
        for (std::size_t x = 0; x < width; ++x) {
            const std::int32_t wa = ct[x].w & 0xffff, wb = ct[x].w >> 16;
            const std::size_t j = std::size_t(ct[x].j);
            const std::uint32_t a = r0[j], b = r0[j + 1], c = r1[j], d = r1[j + 1];
            std::int64_t* o = acc.data() + x * 4;
            for (int ch = 0; ch < 4; ++ch) {
                const int sh = ch * 8;
                const std::int32_t top = std::int32_t((a >> sh) & 0xff) * wa + std::int32_t((b >> sh) & 0xff) * wb;
                const std::int32_t bot = std::int32_t((c >> sh) & 0xff) * wa + std::int32_t((d >> sh) & 0xff) * wb;
                o[ch] += (top >> 5) * wy0 + (bot >> 5) * wy1;
            }
        }
    }
    for (std::size_t x = 0; x < width; ++x) {
        const std::int64_t* o = acc.data() + x * 4;
        float v[4];
        for (int ch = 0; ch < 4; ++ch)
            v[ch] = float(o[ch]) * plan.scale;
        if (over) {
            const float k = 1.0f - v[3] * (1.0f / 255.0f);
            for (int ch = 0; ch < 4; ++ch)
                v[ch] = v[ch] + float((line[x] >> (8 * ch)) & 0xff) * k;
        }
        std::uint32_t px = 0;
        for (int ch = 0; ch < 4; ++ch)
            px |= std::uint32_t(std::clamp(std::lrint(v[ch]), 0L, 255L)) << (8 * ch);
        line[x] = px;
    }
}

LineSampler::LineSampler(const CanvasKernels& k, std::vector<PairTap> cols, int samples, int width,
                         std::int32_t unit)
    : cols_(std::move(cols))
{
    plan_.samples = samples;
    plan_.width = samples > 0 ? int(cols_.size() / std::size_t(samples)) : 0;
    plan_.scale = 1.0f / (float(samples) * float(unit) * 128.0f);
    plan_.cols = cols_.data();
    average_ = k.averageLine;
    if (!k.plansSteps)
        return;
    if (samples > kMaxStepSamples) {
        average_ = averageLinePlain;
        return;
    }
    planSteps(width);
    plan_.steps = steps_.data();
    plan_.gathered = gathered_.data();
}

void LineSampler::planSteps(int width)
{
    const int aw = plan_.width;
    const std::size_t n = std::size_t(plan_.samples);
    const int steps = (aw + 7) / 8;
    steps_.assign(std::size_t(steps) * n * kPlanEntry, 0);
    gathered_.assign(std::size_t(steps), 0);
    constexpr int weightSlot[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    for (int b = 0; b < steps; ++b) {
        // A step loads eight source pixels when every sample's pairs fit in
        // them; the padding past the line's end reads pixels 0 and 1.
        auto tap = [&](std::size_t i, int k) {
            const int x = b * 8 + k;
            return x < aw ? cols_[i * std::size_t(aw) + std::size_t(x)] : PairTap {0, 0};
        };
        bool wide = width < 8;
        for (std::size_t i = 0; i < n && !wide; ++i) {
            int lo = INT_MAX, hi = INT_MIN;
            for (int k = 0; k < 8; ++k) {
                lo = std::min(lo, tap(i, k).j);
                hi = std::max(hi, tap(i, k).j);
            }
            wide = hi + 1 - lo > 7;
        }
        gathered_[std::size_t(b)] = wide ? 1 : 0;
        for (std::size_t i = 0; i < n; ++i) {
            std::int32_t* p = steps_.data() + (std::size_t(b) * n + i) * kPlanEntry;
            int first = INT_MAX;
            for (int k = 0; k < 8; ++k)
                first = std::min(first, tap(i, k).j);
            first = std::min(first, width - 8);
            for (int k = 0; k < 8; ++k) {
                const PairTap t = tap(i, k);
                const int slot = (k < 4 ? 0 : 8) + (k % 4) * (wide ? 1 : 2);
                if (wide) {
                    p[slot] = t.j;
                } else {
                    p[slot] = first * 8 + (t.j - first);
                    p[slot + 1] = p[slot] + 1;
                }
                p[16 + weightSlot[k]] = t.w;
            }
        }
    }
}

void drawScaledAverage(const Canvas& dst, const Canvas& src, const QRect& srcValid, std::span<const AxisMap> maps,
                       const QRect& area, const RowCoverage& coverage)
{
    drawScaledAverage(canvasKernels(), dst, src, srcValid, maps, area, coverage);
}

void drawScaledAverage(const CanvasKernels& k, const Canvas& dst, const Canvas& src, const QRect& srcValid0,
                       std::span<const AxisMap> maps, const QRect& area0, const RowCoverage& coverage)
{
    if (!dst.valid() || !src.valid() || maps.empty())
        return;
    for (const AxisMap& m : maps)
        if (!m.isFinite())
            return;
    const QRect area = area0.intersected(dst.bounds());
    const QRect valid = srcValid0.intersected(src.bounds());
    if (area.isEmpty() || valid.isEmpty())
        return;
    // Clamp limits in the source canvas's local y-up indices.
    const int loX = valid.x() - src.x0, hiX = valid.right() - src.x0;
    const int loY = valid.y() - src.y0, hiY = valid.bottom() - src.y0;

    const std::size_t n = maps.size();
    const int aw = area.width();
    // Fixed point: horizontal weights in 1/4096, vertical ones in 1/unit. A
    // clamped tap (i0 == i1) puts all weight on its one pixel.
    const std::int32_t unit = LineSampler::unit(n);
    std::vector<std::vector<BilinearTap>> rows(n);
    std::vector<PairTap> pairs(n * std::size_t(aw));
    std::vector<BilinearTap> cols;
    for (std::size_t i = 0; i < n; ++i) {
        axisTaps(cols, area.x(), area.right() + 1, maps[i].sx, maps[i].tx, src.x0, loX, hiX);
        axisTaps(rows[i], area.y(), area.bottom() + 1, maps[i].sy, maps[i].ty, src.y0, loY, hiY);
        for (int x = 0; x < aw; ++x) {
            const BilinearTap& c = cols[std::size_t(x)];
            const std::int32_t wb = std::int32_t(c.w * 4096.0f + 0.5f);
            pairs[i * std::size_t(aw) + std::size_t(x)] = pairTap(c.i0, 4096 - wb, wb, std::max(src.width, 2));
        }
    }
    // A source one pixel wide is read through a copy two pixels wide.
    std::vector<std::uint32_t> narrow;
    if (src.width == 1) {
        narrow.resize(std::size_t(src.height) * 2);
        for (int r = 0; r < src.height; ++r)
            narrow[std::size_t(r) * 2] = narrow[std::size_t(r) * 2 + 1]
                = *reinterpret_cast<const std::uint32_t*>(src.data + qsizetype(r) * src.stride);
    }
    auto srcRow = [&](int j) {
        const int r = src.height - 1 - j;
        return src.width == 1 ? narrow.data() + std::size_t(r) * 2
                              : reinterpret_cast<const std::uint32_t*>(src.data + qsizetype(r) * src.stride);
    };
    const LineSampler sampler(k, std::move(pairs), int(n), std::max(src.width, 2), unit);

    av::parallelRows(area.y(), area.bottom() + 1, [&](int ya, int yb) {
        std::vector<float> cov(static_cast<std::size_t>(aw));
        std::vector<std::uint32_t> line(sampler.lineSize());
        std::vector<SampleRows> sampleRows(n);
        for (int y = ya; y < yb; ++y) {
            for (std::size_t i = 0; i < n; ++i) {
                const BilinearTap& ry = rows[i][std::size_t(y - area.y())];
                const std::int32_t wy = std::int32_t(ry.w * float(unit) + 0.5f);
                sampleRows[i] = {srcRow(ry.i0), srcRow(ry.i1), (unit - wy) | (wy << 16)};
            }
            sampler.sample(sampleRows.data(), false, line.data());
            coverage(y, area.x(), area.right() + 1, cov.data());
            k.blendLine(dst.pixels(y) + (area.x() - dst.x0), line.data(), cov.data(), aw);
        }
    }, std::int64_t(aw) * std::int64_t(4 * n));
}

} // namespace quorbel
