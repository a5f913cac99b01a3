// SPDX-License-Identifier: MIT
#pragma once
// The definitions of SineTrace.h's templates, for the files that instantiate
// them for a number type: SineTrace.cpp for the build's own type, and
// reference/ for the types the tests compare it with. Nowhere else.

#include "plot/SineTrace.h"

#include "Error.h"
#include "plot/GraphParams.h"

namespace sg {

namespace detail {

// 3 pi and 6 pi rounded to the nearest 64-bit significand.
constexpr ExtendedParts kThreePi { false, 0x96cbe3f9990e91a8u, -60 };
constexpr ExtendedParts kSixPi { false, 0x96cbe3f9990e91a8u, -59 };

// Only the low 32 bits of a converted value are a coordinate.
inline int low32(std::int64_t wide)
{
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide)));
}

// Columns are truncated toward zero, as the conversion itself does. A value
// beyond the 64-bit range gives 0, as the x87 "integer indefinite" would.
template<typename Real>
int columnOf(Real v)
{
    return v.fitsInt64() ? low32(v.truncated()) : 0;
}

// Rows are rounded to the nearest integer, ties to even.
template<typename Real>
int rowOf(Real v)
{
    return v.fitsInt64() ? low32(v.roundedToEven()) : 0;
}

} // namespace detail

template<typename Real>
TraceScale traceScale(int width, int height)
{
    if (width == 0)
        throw Error("Floating point division by zero");
    return { (Real::fromParts(detail::kSixPi) / Real::fromInt(width)).toDouble(),
        (Real::fromInt(height) / Real::fromInt(6)).toDouble() };
}

template<typename Real>
TraceRow<Real> traceRow(double y, int height, double rowScale)
{
    const Real value = Real::fromInt(height / 2) - Real::fromDouble(y) * Real::fromDouble(rowScale);
    return { value, detail::rowOf(value) };
}

template<typename Real>
int limitColumn(double limit, double columnWidth)
{
    return detail::columnOf((Real::fromDouble(limit) + Real::fromParts(detail::kThreePi)) / Real::fromDouble(columnWidth));
}

template<typename Real>
SineTracer<Real>::SineTracer(const Curve& curve, int width, int height)
    : SineTracer(curve.a, curve.b, lowerLimitAt(curve.lower), upperLimitAt(curve.upper), width, height)
{
}

template<typename Real>
SineTracer<Real>::SineTracer(int a, int b, double lower, double upper, int width, int height)
    : m_a(a)
    , m_b(b)
    , m_lower(lower)
    , m_height(height)
    , m_scale(traceScale<Real>(width, height))
    , m_first(limitColumn<Real>(lower, m_scale.columnWidth))
    , m_end(limitColumn<Real>(upper, m_scale.columnWidth))
{
}

template<typename Real>
TraceStep<Real> SineTracer<Real>::step(std::int64_t i) const
{
    TraceStep<Real> step;
    step.abscissa = abscissa(i);
    step.sine = sin(step.abscissa);
    step.y = (step.sine * Real::fromInt(m_a)).toDouble();
    const TraceRow<Real> row = traceRow<Real>(step.y, m_height, m_scale.rowScale);
    step.rowValue = row.value;
    step.row = row.row;
    return step;
}

template<typename Real>
Real SineTracer<Real>::abscissa(std::int64_t i) const
{
    // Each abscissa is counted from the lower limit itself, not from the
    // column's left edge: the two differ by less than a column, and the
    // traced rows follow the former.
    if (i == 0)
        return Real::fromInt(m_b) * Real::fromDouble(m_lower);
    return (Real::fromInt(i) * Real::fromDouble(m_scale.columnWidth) + Real::fromDouble(m_lower)) * Real::fromInt(m_b);
}

template<typename Real>
int SineTracer<Real>::row(std::int64_t i) const
{
    return step(i).row;
}

namespace detail {

struct PointRecorder {
    std::vector<Point>& points;
    void moveTo(int x, int y) { points.push_back({ x, y }); }
    void lineTo(int x, int y) { points.push_back({ x, y }); }
};

} // namespace detail

template<typename Real>
std::vector<Point> sinePoints(const Curve& curve, int width, int height)
{
    std::vector<Point> points;
    detail::PointRecorder recorder { points };
    traceSine<Real>(recorder, curve, width, height);
    return points;
}

#define SINEGRAPH_INSTANTIATE_SINE_TRACE(Real)                   \
    template TraceScale traceScale<Real>(int, int);              \
    template int limitColumn<Real>(double, double);              \
    template TraceRow<Real> traceRow<Real>(double, int, double); \
    template class SineTracer<Real>;                             \
    template std::vector<Point> sinePoints<Real>(const Curve&, int, int);

} // namespace sg
