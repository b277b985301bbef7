#pragma once
// Plain geometry values of the timeline math. They carry no convention of their
// own: each user says whether y grows up (output-frame pixels, picture crops) or
// down (normalised positions of a take, y from the top).

#include <cmath>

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

} // namespace quorbel
