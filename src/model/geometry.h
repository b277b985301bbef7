#pragma once
// Plain geometry values of the timeline math. They carry no convention of their
// own: each user says whether y grows up (output-frame pixels, picture crops) or
// down (normalised positions of a take, y from the top).

#include <algorithm>
#include <cmath>
#include <optional>

namespace quorbel {

struct PointD {
    double x = 0;
    double y = 0;
    bool operator==(const PointD&) const = default;
};

struct SizeD {
    double w = 0;
    double h = 0;
    bool operator==(const SizeD&) const = default;
};

// A rectangle by its minimum corner (x, y) and its extent (w, h).
struct RectD {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    bool operator==(const RectD&) const = default;

    double maxX() const { return x + w; }
    double maxY() const { return y + h; }
    double midX() const { return x + w / 2; }
    double midY() const { return y + h / 2; }
    bool isFinite() const
    {
        return std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h);
    }
};

inline double area(const RectD& r)
{
    return r.w * r.h;
}

// The smallest rectangle holding both.
inline RectD bounding(const RectD& a, const RectD& b)
{
    const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return RectD {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

// The common part of two rectangles; nothing when they share no area.
inline std::optional<RectD> intersection(const RectD& a, const RectD& b)
{
    const double x0 = std::max(a.x, b.x), x1 = std::min(a.maxX(), b.maxX());
    const double y0 = std::max(a.y, b.y), y1 = std::min(a.maxY(), b.maxY());
    if (!(x1 > x0) || !(y1 > y0))
        return std::nullopt;
    return RectD {x0, y0, x1 - x0, y1 - y0};
}

} // namespace quorbel
