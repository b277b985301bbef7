#include "render/motion_blur.h"

#include <algorithm>
#include <cmath>

namespace quorbel {

namespace {

int countFor(double v, double divisorInv, int cap)
{
    // v is finite and above the threshold here; the clamp keeps the int in range.
    const double n = std::floor(std::min(v * divisorInv, 1e6)) + 1;
    return int(std::clamp(n, 3.0, double(cap)));
}

} // namespace

Shutter shutterAt(double time, double frameDuration, double motionBlur)
{
    double mb = std::isnan(motionBlur) ? 0.0 : std::clamp(motionBlur, 0.0, 1.0);
    double s = frameDuration * mb;
    if (!std::isfinite(s) || s < 0)
        s = 0;
    return Shutter {time - s / 2, time + s / 2, s};
}

double cropMovement(SizeD screen, RectD rect, RectD c0, RectD c1)
{
    const double k0 = rect.w / c0.w, k1 = rect.w / c1.w;
    const double corners[4][2] = {{0, 0}, {screen.w, 0}, {0, screen.h}, {screen.w, screen.h}};
    double d = 0;
    for (const auto& p : corners) {
        const double x0 = k0 * (p[0] - c0.x), y0 = k0 * (p[1] - c0.y);
        const double x1 = k1 * (p[0] - c1.x), y1 = k1 * (p[1] - c1.y);
        const double dist = std::hypot(x0 - x1, y0 - y1);
        if (std::isnan(dist))
            return 0;
        d = std::max(d, dist);
    }
    const double cap = std::max(rect.w, rect.h);
    return std::isfinite(cap) ? std::min(d, std::max(cap, 0.0)) : 0.0;
}

int screenSampleCount(double d, double frameDuration)
{
    if (!(d > 1))
        return 1;
    return countFor(d, 1.0 / 3.0, frameDuration <= kExportFrameLimit ? 16 : 8);
}

double lensOpenEase(double a)
{
    const double b = a - 1;
    return 1 + 2.4 * b * b * b + 1.4 * b * b;
}

std::optional<LensState> lensStateAt(const ZoomState& z, RectD rect, double m, double lensSize)
{
    if (!(z.presence > 0.005))
        return std::nullopt;
    LensState s;
    s.center = QPointF(rect.x + z.x * rect.w, rect.y + (1 - z.y) * rect.h);
    s.radius = std::max(1.0, m * lensSize * lensOpenEase(z.presence));
    s.mag = std::max(1.0, z.scale);
    if (!std::isfinite(s.center.x()) || !std::isfinite(s.center.y()) || !std::isfinite(s.radius)
        || !std::isfinite(s.mag))
        return std::nullopt;
    return s;
}

double lensMovement(const LensState& a, const LensState& b)
{
    const double smax = std::max(a.mag, b.mag);
    const double dc = std::hypot(a.center.x() - b.center.x(), a.center.y() - b.center.y());
    return dc * smax + std::abs(a.radius - b.radius) * smax + std::abs(a.mag - b.mag) * a.radius;
}

int lensSampleCount(double mu, double frameDuration)
{
    if (!(mu > 1.5))
        return 1;
    return countFor(mu, 0.25, frameDuration > kExportFrameLimit ? 6 : 12);
}

} // namespace quorbel
