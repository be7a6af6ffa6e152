#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace cvls {

// Each argument is first taken to the function's integer width, to the
// nearest whole number (halves to even), saturating at the type's limits.
template <typename Int> Int toWidth(double v)
{
    if (std::isnan(v))
        return 0;
    const double r = std::nearbyint(v);
    if (r <= double(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    if (r >= double(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return Int(r);
}

inline int16_t MaxInt(double a, double b)
{
    const auto x = toWidth<int16_t>(a), y = toWidth<int16_t>(b);
    return y < x ? x : y;
}
inline int16_t MinInt(double a, double b)
{
    const auto x = toWidth<int16_t>(a), y = toWidth<int16_t>(b);
    return x < y ? x : y;
}
inline int32_t MaxLong(double a, double b)
{
    const auto x = toWidth<int32_t>(a), y = toWidth<int32_t>(b);
    return y < x ? x : y;
}
inline int32_t MinLong(double a, double b)
{
    const auto x = toWidth<int32_t>(a), y = toWidth<int32_t>(b);
    return x < y ? x : y;
}

} // namespace cvls
