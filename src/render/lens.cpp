#include "render/lens.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace quorbel {

namespace {

constexpr double kFringe = 0.06;
constexpr int kPhiSteps = 1 << 14; // over z in −6…6

struct Sample {
    float b, g, r, a;
};

// Bilinear sample at a y-up point of the source (pixel centres at +0.5),
// transparent outside it.
inline Sample sampleAt(const Canvas& src, double px, double py)
{
    const double u = px - src.x0 - 0.5, v = py - src.y0 - 0.5;
    const double fu = std::floor(u), fv = std::floor(v);
    if (!(fu >= -1 && fu < src.width && fv >= -1 && fv < src.height))
        return {0, 0, 0, 0};
    const int i0 = int(fu), j0 = int(fv);
    const float wx = float(u - fu), wy = float(v - fv);
    Sample s {0, 0, 0, 0};
    auto tap = [&](int i, int j, float w) {
        if (i < 0 || j < 0 || i >= src.width || j >= src.height || w <= 0)
            return;
        const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(src.data + qsizetype(src.height - 1 - j) * src.stride)[i];
        s.b += float(p & 0xff) * w;
        s.g += float((p >> 8) & 0xff) * w;
        s.r += float((p >> 16) & 0xff) * w;
        s.a += float(p >> 24) * w;
    };
    tap(i0, j0, (1 - wx) * (1 - wy));
    tap(i0 + 1, j0, wx * (1 - wy));
    tap(i0, j0 + 1, (1 - wx) * wy);
    tap(i0 + 1, j0 + 1, wx * wy);
    constexpr float k = 1.0f / 255.0f;
    return {s.b * k, s.g * k, s.r * k, s.a * k};
}

bool finiteState(const LensState& s)
{
    return std::isfinite(s.center.x()) && std::isfinite(s.center.y()) && std::isfinite(s.radius)
        && std::isfinite(s.mag) && s.radius > 0 && std::abs(s.center.x()) < 1e7 && std::abs(s.center.y()) < 1e7
        && s.radius < 1e7;
}

QRect outward(double x0, double y0, double x1, double y1)
{
    const int ix0 = int(std::floor(x0)), iy0 = int(std::floor(y0));
    const int ix1 = int(std::ceil(x1)), iy1 = int(std::ceil(y1));
    if (ix1 <= ix0 || iy1 <= iy0)
        return {};
    return QRect(ix0, iy0, ix1 - ix0, iy1 - iy0);
}

} // namespace

LensKernel::LensKernel()
{
    phiTable_.resize(kPhiSteps + 2);
    for (int i = 0; i <= kPhiSteps + 1; ++i)
        phiTable_[std::size_t(i)] = float(phi(-6.0 + 12.0 * i / kPhiSteps));
}

namespace {
std::atomic<bool> g_kernelMade {false};
}

const LensKernel& LensKernel::shared()
{
    static const LensKernel kernel = [] {
        LensKernel k;
        g_kernelMade.store(true);
        return k;
    }();
    return kernel;
}

bool LensKernel::exists() { return g_kernelMade.load(); }

double LensKernel::phi(double z)
{
    if (std::isnan(z))
        return 0.5;
    z = std::clamp(z, -6.0, 6.0);
    return 0.5 * (1 + std::tanh(0.7978845608 * (z + 0.044715 * z * z * z)));
}

float LensKernel::phiFast(float z) const
{
    if (!(z > -6.0f))
        return phiTable_.front();
    if (z >= 6.0f)
        return phiTable_[kPhiSteps];
    const float f = (z + 6.0f) * (kPhiSteps / 12.0f);
    const int i = std::min(int(f), kPhiSteps - 1);
    const float w = f - float(i);
    return phiTable_[std::size_t(i)] * (1 - w) + phiTable_[std::size_t(i) + 1] * w;
}

QRect lensExtent(const LensState& s, const QRect& picture, double m)
{
    if (!finiteState(s) || !std::isfinite(m) || picture.isEmpty())
        return {};
    const QRect square = outward(s.center.x() - s.radius, s.center.y() - s.radius, s.center.x() + s.radius,
                                 s.center.y() + s.radius)
                             .intersected(picture);
    if (square.isEmpty())
        return {};
    const double g = 0.08 * m;
    return outward(square.x() - g, square.y() - g, square.x() + square.width() + g, square.y() + square.height() + g)
        .intersected(picture);
}

QRect lensRegionOfInterest(const LensState& s, const QRect& area, const QRect& picture)
{
    if (!finiteState(s) || area.isEmpty())
        return {};
    const double mag = std::max(1.0, s.mag);
    auto scaled = [&](double f) {
        const double cx = s.center.x(), cy = s.center.y();
        return std::array<double, 4> {cx + (area.x() - cx) * f, cy + (area.y() - cy) * f,
                                      cx + (area.x() + area.width() - cx) * f, cy + (area.y() + area.height() - cy) * f};
    };
    const auto a = scaled(1 / mag);
    const auto b = scaled((1 + (1 + kFringe) * (mag - 1)) / mag);
    return outward(std::min(a[0], b[0]) - 2, std::min(a[1], b[1]) - 2, std::max(a[2], b[2]) + 2,
                   std::max(a[3], b[3]) + 2)
        .intersected(picture);
}

void accumulateLensLayer(const Canvas& src, const QRect& picture, const LensState& s, double m, float weight,
                         float* acc, const QRect& accArea)
{
    if (!src.valid() || !acc || accArea.isEmpty() || !finiteState(s) || !std::isfinite(m))
        return;
    const LensKernel& kernel = LensKernel::shared();
    const double cx = s.center.x(), cy = s.center.y();
    const double radius = s.radius, mag = std::max(1.0, s.mag);
    const double scx = cx, scy = cy - 0.012 * m; // the shadow sits a little lower
    const double sigma = 0.02 * m;
    const double rimSoft = std::max(0.08 * radius, 6.0);
    const double shadowFade = sigma > 0 ? 1 - std::exp(-radius * radius / (2 * sigma * sigma)) : 1.0;
    const QRect area = lensExtent(s, picture, m).intersected(accArea);
    if (area.isEmpty())
        return;
    const int accW = accArea.width();

    parallelRows(area.y(), area.bottom() + 1, [&](int ya, int yb) {
        for (int Y = ya; Y < yb; ++Y) {
            float* row = acc + std::size_t(accArea.y() + accArea.height() - 1 - Y) * std::size_t(accW) * 4;
            const double py = Y + 0.5;
            for (int X = area.x(); X <= area.right(); ++X) {
                const double px = X + 0.5;
                const double dx = px - cx, dy = py - cy;
                const double dist = std::sqrt(dx * dx + dy * dy);
                const double mask = std::clamp((radius - dist) / 1.5, 0.0, 1.0);
                // Shadow, seen only where the glass does not cover it.
                const double sdx = px - scx, sdy = py - scy;
                const double ds = std::sqrt(sdx * sdx + sdy * sdy);
                const double shadowA =
                    sigma > 0 ? 0.35 * kernel.phiFast(float((radius - ds) / sigma)) * shadowFade : (ds < radius ? 0.35 : 0.0);
                float ob = 0, og = 0, orr = 0, oa = 0;
                if (mask > 0) {
                    const double r = std::min(dist / radius, 1.0);
                    const double k = (mag - 1) * r * r * r * r;
                    auto at = [&](double f) { return sampleAt(src, cx + dx * f / mag, cy + dy * f / mag); };
                    const Sample red = at(1 + (1 + kFringe) * k);
                    const Sample green = at(1 + k);
                    const Sample blue = at(1 + (1 - kFringe) * k);
                    const float gm = float(mask);
                    const float bodyB = blue.b * gm, bodyG = green.g * gm, bodyR = red.r * gm;
                    const float bodyA = std::max({red.a, green.a, blue.a}) * gm;
                    const float rimA = float(0.45 * std::clamp((dist - (radius - rimSoft)) / rimSoft, 0.0, 1.0) * mask);
                    const float under = float(shadowA) * (1 - bodyA);
                    const float keep = 1 - rimA;
                    ob = rimA + bodyB * keep;
                    og = rimA + bodyG * keep;
                    orr = rimA + bodyR * keep;
                    oa = rimA + (bodyA + under) * keep;
                } else {
                    if (shadowA < 1e-4)
                        continue;
                    oa = float(shadowA);
                }
                float* o = row + std::size_t(X - accArea.x()) * 4;
                o[0] += ob * weight;
                o[1] += og * weight;
                o[2] += orr * weight;
                o[3] += oa * weight;
            }
        }
    });
}

void compositeFloatOver(const Canvas& dst, const float* acc, const QRect& accArea)
{
    if (!dst.valid() || !acc)
        return;
    const QRect area = accArea.intersected(dst.bounds());
    if (area.isEmpty())
        return;
    parallelRows(area.y(), area.bottom() + 1, [&](int ya, int yb) {
        for (int Y = ya; Y < yb; ++Y) {
            const float* row = acc + std::size_t(accArea.y() + accArea.height() - 1 - Y) * std::size_t(accArea.width()) * 4;
            std::uint32_t* d = dst.pixels(Y);
            for (int X = area.x(); X <= area.right(); ++X) {
                const float* s = row + std::size_t(X - accArea.x()) * 4;
                const float sa = std::clamp(s[3], 0.0f, 1.0f);
                if (sa <= 0 && s[0] <= 0 && s[1] <= 0 && s[2] <= 0)
                    continue;
                std::uint32_t& p = d[X - dst.x0];
                const float k = 1 - sa;
                auto ch = [&](float v, int sh) {
                    const float c = v * 255.0f + float((p >> sh) & 0xff) * k + 0.5f;
                    return std::uint32_t(std::clamp(c, 0.0f, 255.0f));
                };
                p = ch(s[0], 0) | (ch(s[1], 8) << 8) | (ch(s[2], 16) << 16) | (ch(sa, 24) << 24);
            }
        }
    });
}

} // namespace quorbel
