#pragma once
// The two easing curves of timed records. Both take a fraction that they first
// limit to 0..1 (a NaN counts as 0, so a damaged time never eases to NaN).

namespace quorbel {

constexpr double unitClamp(double u)
{
    if (!(u > 0))
        return 0;
    return u < 1 ? u : 1;
}

// 6u⁵ − 15u⁴ + 10u³: zero slope and zero curvature at both ends.
constexpr double smootherstep(double u)
{
    u = unitClamp(u);
    return u * u * u * (u * (6 * u - 15) + 10);
}

// 3u² − 2u³: the gentler curve of the camera push-in.
constexpr double smoothstep(double u)
{
    u = unitClamp(u);
    return u * u * (3 - 2 * u);
}

} // namespace quorbel
