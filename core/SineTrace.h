// SPDX-License-Identifier: MIT
#pragma once
// Traces y = A sin(B x) from a lower towards an upper limit of x, one pixel
// column per step, for a picture area of W x H pixels in the frame of
// PlotFrame.h. The pen moves to the point of the lower limit's column g, then
// draws a line to the point of each following column up to h - 1, where h is
// the upper limit's column; so the last point is never painted itself.
//
// The arithmetic is that of an x87 unit: every intermediate is a long double
// (64-bit significand) unless it is stored as a double, and the order of the
// operations is fixed. Rows and columns depend on it bit for bit, so the core
// is compiled with -ffp-contract=off and must never see -ffast-math.
//
// Nothing is cleared or coloured: a curve is added to whatever is there.

#include "Canvas.h"
#include "Error.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

static_assert(LDBL_MANT_DIG == 64,
    "sinegraph needs long double with a 64-bit significand (x87 extended precision); "
    "on this target the traced pixels would differ");

namespace sg {

namespace trace_detail {

// 3 pi and 6 pi rounded to the nearest 64-bit significand. Written in hex
// because a decimal literal would pass through the compiler's own rounding.
inline constexpr long double kThreePi = 0x96cbe3f9990e91a8p-60L;
inline constexpr long double kSixPi = 0x96cbe3f9990e91a8p-59L;

// A value the 64-bit integer conversion can hold; false for NaN.
inline bool fitsInt64(long double v)
{
    constexpr long double kLimit = 0x1p63L;
    return v > -kLimit && v < kLimit;
}

// Only the low 32 bits of a converted value are a coordinate.
inline int low32(std::int64_t wide)
{
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide)));
}

// Columns are truncated toward zero, as the conversion itself does. A value
// beyond the 64-bit range gives 0, as the x87 "integer indefinite" would.
inline int columnOf(long double v)
{
    return fitsInt64(v) ? low32(static_cast<std::int64_t>(v)) : 0;
}

// Rows are rounded to the nearest integer, ties to even: llrint in the default
// rounding mode (nearbyint gives the same integers at many times the cost).
inline int rowOf(long double v)
{
    return fitsInt64(v) ? low32(std::llrint(v)) : 0;
}

inline int rowFor(double y, double rowScale, int height)
{
    return rowOf(static_cast<long double>(height / 2) - static_cast<long double>(y) * rowScale);
}

} // namespace trace_detail

// The column width dx = 6 pi / W and row scale sy = H / 6, each stored as a double.
struct TraceScale {
    double columnWidth;
    double rowScale;
};

// Throws Error("Floating point division by zero") for a width of 0, as the
// division of the column width would fault. A height of 0 is no error.
inline TraceScale traceScale(int width, int height)
{
    if (width == 0)
        throw Error("Floating point division by zero");
    return { static_cast<double>(trace_detail::kSixPi / width),
             static_cast<double>(static_cast<long double>(height) / 6) };
}

// The column of a limit of x: trunc((limit + 3 pi) / dx).
inline int limitColumn(double limit, double columnWidth)
{
    return trace_detail::columnOf((static_cast<long double>(limit) + trace_detail::kThreePi) / columnWidth);
}

// Traces one curve with any pen that has moveTo(int, int) and lineTo(int, int).
template<typename Pen>
void traceSine(Pen& pen, int a, int b, double lower, double upper, int width, int height)
{
    using trace_detail::rowFor;
    const TraceScale scale = traceScale(width, height);
    const int first = limitColumn(lower, scale.columnWidth);
    const int end = limitColumn(upper, scale.columnWidth);

    const double y0 = static_cast<double>(std::sin(static_cast<long double>(b) * lower) * a);
    pen.moveTo(first, rowFor(y0, scale.rowScale, height));

    // Each abscissa is counted from the lower limit itself, not from the
    // column's left edge: the two differ by less than a column, and the
    // traced rows follow the former.
    const std::int64_t steps = static_cast<std::int64_t>(end) - first - 1;
    for (std::int64_t i = 1; i <= steps; ++i) {
        const long double x = (static_cast<long double>(i) * scale.columnWidth + lower) * b;
        const double y = static_cast<double>(std::sin(x) * a);
        const int column = static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int64_t>(first) + i));
        pen.lineTo(column, rowFor(y, scale.rowScale, height));
    }
}

// Traces one curve onto a canvas whose picture area is width x height.
void traceSine(Canvas& canvas, int a, int b, double lower, double upper, int width, int height);

// The points one curve visits: the point the pen moves to, then every line's end.
std::vector<Point> sinePoints(int a, int b, double lower, double upper, int width, int height);

} // namespace sg
