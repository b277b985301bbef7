#include "render/click_effects.h"

#include "render/canvas.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorbel {

bool clickActive(double time, double clickTime) { return clickTime <= time && time <= clickTime + kClickDuration; }

int clickStep(double elapsed)
{
    const double v = elapsed / kClickDuration * kClickLastStep;
    if (!std::isfinite(v))
        return v > 0 ? kClickLastStep : 0; // NaN and −∞ land on the first step
    return int(std::clamp(std::round(v), 0.0, double(kClickLastStep)));
}

double clickCanvasSide(double radius) { return std::ceil(2.6 * radius + 8); }

std::optional<QImage> makeClickFrame(ClickStyle style, int step, double R, const RGBA& colour)
{
    if (style == ClickStyle::none || !std::isfinite(R))
        return std::nullopt;
    const double N = clickCanvasSide(R);
    if (N < 5 || !bitmapSizeAllowed(std::int64_t(N), std::int64_t(N)))
        return std::nullopt;
    QImage img = newBitmap(std::int64_t(N), std::int64_t(N));
    if (img.isNull())
        return std::nullopt;
    const double u = std::clamp(step, 0, kClickLastStep) / double(kClickLastStep);
    const double g = 1 - std::pow(1 - u, 3);
    const double o = std::pow(1 - u, 1.6);
    auto tint = [&](double alpha) {
        auto cl = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
        return QColor::fromRgbF(float(cl(colour.r)), float(cl(colour.g)), float(cl(colour.b)), float(cl(alpha)));
    };
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPointF c(N / 2, N / 2); // symmetric: the same point y-up and y-down
    if (style == ClickStyle::ripple) {
        const double r = R * (0.35 + 0.85 * g);
        p.setPen(QPen(tint(o), std::max(2.0, 0.14 * R * (1 - 0.5 * u))));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r, r);
        p.setPen(Qt::NoPen);
        p.setBrush(tint(0.18 * o));
        p.drawEllipse(c, r, r);
    } else {
        const double r = R * (0.55 + 0.35 * g);
        p.setPen(Qt::NoPen);
        p.setBrush(tint(0.4 * o));
        p.drawEllipse(c, r, r);
    }
    p.end();
    return img;
}

} // namespace quorbel
