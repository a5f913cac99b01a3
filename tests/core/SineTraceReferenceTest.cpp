// SPDX-License-Identifier: MIT
// The tracing's every value against GNU MPFR, for both 64-bit types: the
// scales, the columns of all seven limits and, for all 588 offered curves,
// each abscissa, sine, y, row value and row, and the points themselves.
//
// The sizes are those where the reference found that one step done another
// way changes a point (sinegraph-sweep --hard-cases over widths and heights
// 1..2000), beside the designed size.

#include "plot/GraphParams.h"
#include "plot/SineTrace.h"

#include "ExtendedTypes.h"
#include "MpfrTrace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "Bits.h"
#include "TraceSizes.h"

namespace {

using sg::ExtendedParts;
using sg::Point;
using sg::testing::bitsOf;

// Names one point of one curve in a failure message. The lower limit is held as its value, not its
// list index, and i counts columns from the curve's first one.
struct Where {
    int a, b;
    double lower;
    std::int64_t i;
};

std::ostream& operator<<(std::ostream& out, const Where& w)
{
    return out << "A " << w.a << ", B " << w.b << ", lower " << w.lower << ", point " << w.i << ": ";
}

// Checks the scale and columns first, then every step of every curve, and last the finished point
// lists, since each stage builds on values the earlier ones have confirmed. It has to return void,
// because the ASSERT macros leave it with a plain return.
template<typename Real>
void checkAgainstReference(int width, int height)
{
    // A type that takes its sine from the library may be one ulp off; any other type must match
    // MPFR's sine exactly. All other values get no tolerance for either kind.
    constexpr bool native = sg::testing::kLibrarySine<Real>;
    sg::ref::Trace reference(width, height);
    const sg::TraceScale scale = sg::traceScale<Real>(width, height);
    // Bits are compared rather than values, so a difference that would vanish in printing, or
    // between 0 and -0, still counts.
    ASSERT_EQ(bitsOf(scale.columnWidth), bitsOf(reference.columnWidth())) << "dx " << scale.columnWidth << ", MPFR " << reference.columnWidth();
    ASSERT_EQ(bitsOf(scale.rowScale), bitsOf(reference.rowScale())) << "sy " << scale.rowScale << ", MPFR " << reference.rowScale();
    // Entries 0 to 3 are the first columns of the lower limits, entries 4 to 6 the end columns of
    // the upper ones, so columns[6] belongs to the widest range.
    int columns[7];
    for (int k = 0; k < 7; ++k) {
        const double limit = k < 4 ? sg::lowerLimitAt(k) : sg::upperLimitAt(k - 4);
        // The table keeps the reference's column, not the tracing's, so a wrong limitColumn is
        // reported here and does not shift what is expected later.
        columns[k] = reference.column(limit);
        EXPECT_EQ(sg::limitColumn<Real>(limit, scale.columnWidth), columns[k]) << "column of the limit " << limit;
    }

    int failures = 0;
    // The count runs over all curves of this size and is raised before it is compared, so the
    // eleventh failure ends the check. ADD_FAILURE does not return by itself, hence the explicit
    // returns after it.
    const auto tooMany = [&] { return ++failures > 10; };
    for (int lowerIndex = 0; lowerIndex < 4; ++lowerIndex) {
        const double lower = sg::lowerLimitAt(lowerIndex);
        const int g = columns[lowerIndex];
        for (int b = sg::kFactorMin; b <= sg::kFactorMax; ++b) {
            // The abscissas and sines do not depend on A.
            const std::int64_t steps = std::max<std::int64_t>(0, static_cast<std::int64_t>(columns[6]) - g - 1);
            std::vector<ExtendedParts> abscissas;
            std::vector<ExtendedParts> sines;
            // The bound is inclusive, giving steps + 1 points: from column 431 to the end column
            // 862 there are 430 steps and 431 points. An empty range still has its one point at i
            // = 0.
            for (std::int64_t i = 0; i <= steps; ++i) {
                abscissas.push_back(reference.abscissa(i, b, lower, g));
                sines.push_back(reference.sine(abscissas.back()));
            }
            for (int a = sg::kFactorMin; a <= sg::kFactorMax; ++a) {
                // Upper index 2 gives the widest range, so one tracer per curve covers the points
                // of the two narrower ones as well.
                const sg::SineTracer<Real> tracer({ a, b, lowerIndex, 2 }, width, height);
                // Both must be fatal: the loop below indexes abscissas and sines by i, which holds
                // only if start and step count agree.
                ASSERT_EQ(tracer.firstColumn(), g);
                ASSERT_EQ(tracer.steps(), steps);
                std::vector<Point> expected;
                for (std::int64_t i = 0; i <= steps; ++i) {
                    const Where where { a, b, lower, i };
                    const sg::TraceStep<Real> step = tracer.step(i);
                    if (step.abscissa.parts() != abscissas[i]) {
                        ADD_FAILURE() << where << "abscissa " << step.abscissa.parts() << ", MPFR " << abscissas[i];
                        if (tooMany())
                            return;
                    }
                    const std::uint64_t ulps = sg::ref::ulpsApart(step.sine.parts(), sines[i]);
                    if (ulps > (native ? 1u : 0u)) {
                        ADD_FAILURE() << where << "sine " << step.sine.parts() << ", MPFR " << sines[i] << " (" << ulps << " ulps apart)";
                        if (tooMany())
                            return;
                    }
                    // Each step from the tracing's own value before it.
                    const double y = reference.y(step.sine.parts(), a);
                    // Fed with the tracing's y instead of the reference's, so an error is reported
                    // at the step that made it and a permitted one-ulp sine does not show up again
                    // as a wrong y or row value.
                    const ExtendedParts rowValue = reference.rowValue(step.y);
                    const int row = reference.row(step.rowValue.parts());
                    // And the row from the reference's values alone.
                    const int referenceRow = reference.row(reference.rowValue(reference.y(sines[i], a)));
                    // The second row test is the stricter one: even where the sine is one ulp off,
                    // the row must be the one MPFR reaches from its own sine.
                    if (bitsOf(step.y) != bitsOf(y) || step.rowValue.parts() != rowValue || step.row != row || step.row != referenceRow) {
                        ADD_FAILURE() << where << "y " << step.y << ", MPFR " << y << "; row value " << step.rowValue.parts()
                                      << ", MPFR " << rowValue << "; row " << step.row << ", MPFR " << row << " (from MPFR's sine " << referenceRow << ")";
                        if (tooMany())
                            return;
                    }
                    // The reference's row goes in, so sinePoints is compared below with MPFR and
                    // not with the tracer.
                    expected.push_back({ static_cast<int>(g + i), referenceRow });
                }
                // What the pen is given, for each upper limit: a prefix of the widest.
                for (int upperIndex = 0; upperIndex < 3; ++upperIndex) {
                    // With g = 431 and the end column 574 this is 143, the first 143 of the 431
                    // points of the widest range. An end column at or before g still leaves one
                    // point.
                    const std::int64_t count = std::max<std::int64_t>(1, static_cast<std::int64_t>(columns[4 + upperIndex]) - g);
                    const std::vector<Point> points = sg::sinePoints<Real>({ a, b, lowerIndex, upperIndex }, width, height);
                    // The smaller of the two lengths keeps the end iterator inside expected.
                    const std::vector<Point> want(expected.begin(), expected.begin() + std::min<std::int64_t>(count, static_cast<std::int64_t>(expected.size())));
                    if (points != want) {
                        ADD_FAILURE() << Where { a, b, lower, 0 } << "the points up to the upper limit " << upperIndex << " differ from MPFR's ("
                                      << points.size() << " points, MPFR " << want.size() << ")";
                        if (tooMany())
                            return;
                    }
                }
            }
        }
    }
}

class SineTraceReference : public ::testing::TestWithParam<sg::testing::TraceSize> {};

#if defined(SINEGRAPH_NATIVE_EXTENDED)
TEST_P(SineTraceReference, NativeStepsMatchMpfr)
{
    checkAgainstReference<sg::NativeExtended>(GetParam().width, GetParam().height);
}
#endif

#if defined(SINEGRAPH_SOFT_EXTENDED)
TEST_P(SineTraceReference, SoftwareStepsMatchMpfr)
{
    checkAgainstReference<sg::SoftExtended>(GetParam().width, GetParam().height);
}
#endif

#if defined(SINEGRAPH_MPFR_EXTENDED)
TEST_P(SineTraceReference, MpfrStepsMatchMpfr)
{
    checkAgainstReference<sg::MpfrExtended>(GetParam().width, GetParam().height);
}
#endif

// The generated names must be unique and made of letters, digits and underscores, so they use
// "862x454" and not the text of PrintTo, which has spaces and brackets. Listing the same size
// twice would therefore clash.
INSTANTIATE_TEST_SUITE_P(HardSizes, SineTraceReference, ::testing::ValuesIn(sg::testing::traceSizes()),
    [](const ::testing::TestParamInfo<sg::testing::TraceSize>& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

} // namespace
