// SPDX-License-Identifier: MIT
#pragma once
// Traces a curve (Curve.h), y = A sin(B x) from a lower towards an upper
// limit of x, one pixel column per step, for a picture area of W x H pixels
// in the frame of PlotFrame.h. The pen moves to the point of the lower
// limit's column g, then draws a line to the point of each following column
// up to h - 1, where h is the upper limit's column; so the last point is
// never painted itself.
//
// The arithmetic is that of an x87 unit: every intermediate is a value of a
// 64-bit-significand type (Extended.h) unless it is stored as a double, and
// the order of the operations is fixed. Rows and columns depend on it bit for
// bit. The type is a parameter, Extended by default, so that the tests can
// trace with the other implementations too and compare them.
//
// Nothing is cleared or coloured: a curve is added to whatever is there.

#include "plot/Canvas.h"
#include "plot/Curve.h"
#include "Error.h"
#include "plot/Extended.h"

#include <cstdint>
#include <vector>

namespace sg {

// The column width dx = 6 pi / W and row scale sy = H / 6, each stored as a double.
struct TraceScale {
    double columnWidth;
    double rowScale;
};

// Throws Error("Floating point division by zero") for a width of 0, as the
// division of the column width would fault. A height of 0 is no error.
template<typename Real = Extended>
TraceScale traceScale(int width, int height);

// The column of a limit of x: trunc((limit + 3 pi) / dx).
template<typename Real = Extended>
int limitColumn(double limit, double columnWidth);

// The row value (H div 2) - y sy of a y at height H with row scale sy, and
// its row: the last steps of a point, which give a y known already its row
// at any height.
template<typename Real>
struct TraceRow {
    Real value;
    int row; // value rounded, ties to even
};

template<typename Real = Extended>
TraceRow<Real> traceRow(double y, int height, double rowScale);

// Every value that one point of a curve is made of.
template<typename Real>
struct TraceStep {
    Real abscissa; // B lower for the first point, ((i dx) + lower) B after it
    Real sine;
    double y;      // sine A, stored as a double
    Real rowValue; // (H div 2) - y sy
    int row;       // rowValue rounded, ties to even
};

// One curve's columns and points.
template<typename Real>
class SineTracer {
public:
    // A curve of the core's table, or one whose limits are given as values of x.
    SineTracer(const Curve& curve, int width, int height);
    SineTracer(int a, int b, double lower, double upper, int width, int height);

    int firstColumn() const { return m_first; }
    // The lines drawn: h - g - 1, or none.
    std::int64_t steps() const
    {
        const std::int64_t steps = static_cast<std::int64_t>(m_end) - m_first - 1;
        return steps > 0 ? steps : 0;
    }
    // The column of point i: the low 32 bits of g + i.
    int column(std::int64_t i) const
    {
        return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int64_t>(m_first) + i));
    }
    // Point i: 0 is the first point, 1..steps() the lines' ends.
    TraceStep<Real> step(std::int64_t i) const;
    // The abscissa of point i alone: the first value of step(i).
    Real abscissa(std::int64_t i) const;
    int row(std::int64_t i) const;

private:
    int m_a;
    int m_b;
    double m_lower;
    int m_height;
    TraceScale m_scale;
    int m_first;
    int m_end;
};

#if defined(SINEGRAPH_NATIVE_EXTENDED)
extern template class SineTracer<NativeExtended>;
#endif
#if defined(SINEGRAPH_MPFR_EXTENDED)
extern template class SineTracer<MpfrExtended>;
#endif

// Traces one curve with any pen that has moveTo(int, int) and lineTo(int, int).
template<typename Real, typename Pen>
void traceSine(Pen& pen, const SineTracer<Real>& tracer)
{
    pen.moveTo(tracer.firstColumn(), tracer.row(0));
    const std::int64_t steps = tracer.steps();
    for (std::int64_t i = 1; i <= steps; ++i)
        pen.lineTo(tracer.column(i), tracer.row(i));
}

template<typename Real = Extended, typename Pen>
void traceSine(Pen& pen, const Curve& curve, int width, int height)
{
    traceSine(pen, SineTracer<Real>(curve, width, height));
}

// Traces one curve onto a canvas whose picture area is width x height.
void traceSine(Canvas& canvas, const Curve& curve, int width, int height);
void traceSine(Canvas& canvas, int a, int b, double lower, double upper, int width, int height);

// The points one curve visits: the point the pen moves to, then every line's end.
template<typename Real = Extended>
std::vector<Point> sinePoints(const Curve& curve, int width, int height);

} // namespace sg
