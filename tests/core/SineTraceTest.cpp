// SPDX-License-Identifier: MIT
#include "plot/GraphParams.h"
#include "plot/PlotFrame.h"
#include "plot/SineTrace.h"

#include "Bits.h"
#include "Differences.h"
#include "KnownValues.h"
#include "RasterInspect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using sg::Canvas;
using sg::Point;
using sg::Raster;
using namespace sg::inspect;
using sg::testing::bitsOf;
using sg::testing::rasterDifference;

constexpr int kWidth = sg::kDesignedWidth;
constexpr int kHeight = sg::kDesignedHeight;
constexpr int kAxisRow = 227;
constexpr double kPi = 3.141592653589793;

// The known columns at the designed width of 862: the first column g of each
// lower limit (-3 pi, -2 pi, -pi, 0) and the end column h of each upper limit
// (pi, 2 pi, 3 pi), indexed like the dialog's lists.
constexpr int kFirstColumn[] = { 0, 143, 287, 431 };
constexpr int kEndColumn[] = { 574, 718, 862 };

std::vector<int> columnsOf(const std::vector<Point>& points)
{
    std::vector<int> columns;
    for (const Point& p : points)
        columns.push_back(p.x);
    return columns;
}

Raster preparedPlot(int width, int height)
{
    Raster raster(width, height);
    Canvas canvas(raster);
    sg::preparePlot(canvas);
    return raster;
}

TEST(SineTrace, ScaleAtDesignedSizeIsBothQuotientsRoundedToDouble)
{
    const sg::TraceScale scale = sg::traceScale(kWidth, kHeight);
    EXPECT_EQ(bitsOf(scale.columnWidth), 0x3F96645D3FCAB32Au);
    EXPECT_EQ(bitsOf(scale.rowScale), 0x4052EAAAAAAAAAABu);
}

TEST(SineTrace, ColumnTableAtDesignedWidth)
{
    const double dx = sg::traceScale(kWidth, kHeight).columnWidth;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sg::limitColumn(sg::lowerLimitAt(i), dx), kFirstColumn[i]) << "lower limit " << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sg::limitColumn(sg::upperLimitAt(i), dx), kEndColumn[i]) << "upper limit " << i;
}

// Where (k + 3) W / 6 is whole, the end column hangs on the extended-precision
// quotient: just below the whole number for W = 100, just above for 862 and 1000.
struct EndColumnCase {
    int width;
    int end;
};

void PrintTo(const EndColumnCase& c, std::ostream* out) { *out << "W " << c.width; }

class SineTraceThreePiEnd : public ::testing::TestWithParam<EndColumnCase> {};

TEST_P(SineTraceThreePiEnd, EndColumnFollowsExtendedPrecision)
{
    const auto [width, end] = GetParam();
    EXPECT_EQ(sg::limitColumn(sg::upperLimitAt(2), sg::traceScale(width, kHeight).columnWidth), end);
    const auto points = sg::sinePoints({ 1, 1, 0, 2 }, width, kHeight);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.front().x, 0);
    EXPECT_EQ(points.back().x, end - 1);
}

INSTANTIATE_TEST_SUITE_P(Widths, SineTraceThreePiEnd,
    ::testing::Values(EndColumnCase { 100, 99 }, EndColumnCase { 862, 862 }, EndColumnCase { 1000, 1000 }));

// Curves whose points at the designed size are known by hand.
class SineTraceWorkedRun : public ::testing::TestWithParam<sg::known::Run> {};

TEST_P(SineTraceWorkedRun, PointsAreTheKnownOnes)
{
    const sg::known::Run& run = GetParam();
    const auto points = sg::sinePoints(run.curve, kWidth, kHeight);
    ASSERT_EQ(points.size(), run.lines + 1);
    EXPECT_EQ(points.front(), run.first);
    EXPECT_EQ(std::vector<Point>(points.begin() + 1, points.begin() + 1 + static_cast<std::ptrdiff_t>(run.following.size())), run.following);
    EXPECT_EQ(std::vector<Point>(points.end() - static_cast<std::ptrdiff_t>(run.ending.size()), points.end()), run.ending);
    EXPECT_EQ(columnsOf(points), sg::inspect::run(run.first.x, run.ending.back().x));
    const auto onRow = [&](int row) {
        return std::count_if(points.begin(), points.end(), [row](const Point& p) { return p.y == row; });
    };
    if (run.pointsOnRow0 >= 0) {
        EXPECT_EQ(onRow(0), run.pointsOnRow0);
    }
    if (run.pointsOnRow454 >= 0) {
        EXPECT_EQ(onRow(454), run.pointsOnRow454);
    }

    // On a blank raster every point but the last starts a line and is painted;
    // the last one ends a line and is not.
    Raster raster(kWidth, kHeight);
    Canvas canvas(raster);
    sg::traceSine(canvas, run.curve, kWidth, kHeight);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        if (raster.contains(points[i].x, points[i].y)) {
            EXPECT_TRUE(isBlack(raster, points[i].x, points[i].y)) << "point " << i;
        }
    }
    EXPECT_FALSE(isBlack(raster, points.back().x, points.back().y));
    EXPECT_EQ(canvas.penPosition(), points.back());
}

INSTANTIATE_TEST_SUITE_P(DesignedSize, SineTraceWorkedRun, ::testing::ValuesIn(sg::known::runs()));

// With H = 455, 3 sy falls just short of 227.5 in extended precision (and is
// exactly 227.5 in double, where ties go to even): a sine of exactly +-1 with
// A = +-3 lands on row 0 or 454, never on -1 or 455. At W = 12 the column
// width is pi / 2 to double precision, so the points of columns g + 1 and
// g + 3 (x about pi / 2 and 3 pi / 2) have a sine of exactly 1 and -1.
TEST(SineTrace, ExactPeaksAtOddHeightStayOnTheSurface)
{
    for (int a : { 3, -3 }) {
        for (int b : { 1, -1 }) {
            const auto points = sg::sinePoints({ a, b, 3, 2 }, 12, 455);
            ASSERT_GE(points.size(), 4u);
            EXPECT_EQ(points[1].y, a * b > 0 ? 0 : 454) << "A " << a << ", B " << b;
            EXPECT_EQ(points[3].y, a * b > 0 ? 454 : 0) << "A " << a << ", B " << b;
        }
    }
}

// Rows are rounded ties to even. Where H / 6 is a whole number and a half, sy
// is exact and a sine of exactly +-1 puts (H div 2) - y sy on a half, so the
// rows show the rule: with W = 12 the points of columns g + 1 and g + 3 have
// a sine of exactly 1 and -1 (see above).
struct TieCase {
    int height;
    int a;
    int peakRow;   // rnd((H div 2) - A sy)
    int troughRow; // rnd((H div 2) + A sy)
};

void PrintTo(const TieCase& c, std::ostream* out) { *out << "H " << c.height << ", A " << c.a; }

class SineTraceTie : public ::testing::TestWithParam<TieCase> {};

TEST_P(SineTraceTie, HalvesRoundToEven)
{
    const auto [height, a, peakRow, troughRow] = GetParam();
    const auto points = sg::sinePoints({ a, 1, 3, 2 }, 12, height);
    ASSERT_GE(points.size(), 4u);
    EXPECT_EQ(points[1].y, peakRow);
    EXPECT_EQ(points[3].y, troughRow);
}

INSTANTIATE_TEST_SUITE_P(HalfRows, SineTraceTie,
    ::testing::Values(
        TieCase { 3, 1, 0, 2 },   // 1 - 0.5, 1 + 0.5
        TieCase { 9, 3, 0, 8 },   // 4 - 4.5, 4 + 4.5
        TieCase { 15, 1, 4, 10 }, // 7 - 2.5, 7 + 2.5
        TieCase { 15, 3, 0, 14 }, // 7 - 7.5, 7 + 7.5
        TieCase { 21, 1, 6, 14 }  // 10 - 3.5, 10 + 3.5
        ));

TEST(SineTrace, FullAmplitudeAtOddHeightStaysOnTheSurface)
{
    for (int a : { 3, -3 }) {
        for (int b = sg::kFactorMin; b <= sg::kFactorMax; ++b) {
            for (int lower = 0; lower < 4; ++lower) {
                for (int upper = 0; upper < 3; ++upper) {
                    for (const Point& p : sg::sinePoints({ a, b, lower, upper }, kWidth, 455)) {
                        ASSERT_GE(p.y, 0) << "A " << a << ", B " << b;
                        ASSERT_LE(p.y, 454) << "A " << a << ", B " << b;
                    }
                }
            }
        }
    }
    // The full curve reaches both edges.
    const auto points = sg::sinePoints({ 3, 1, 0, 2 }, kWidth, 455);
    EXPECT_TRUE(std::any_of(points.begin(), points.end(), [](const Point& p) { return p.y == 0; }));
    EXPECT_TRUE(std::any_of(points.begin(), points.end(), [](const Point& p) { return p.y == 454; }));
}

// A = 0 or B = 0: a straight line along row H div 2 whose black pixels run
// from column g to h - 2, since the final point is not painted.
class SineTraceFlat : public ::testing::TestWithParam<std::tuple<std::pair<int, int>, int, int>> {};

TEST_P(SineTraceFlat, PaintsRowHDiv2FromGToHMinus2)
{
    const auto [factors, lower, upper] = GetParam();
    const auto [a, b] = factors;
    Raster raster(kWidth, kHeight);
    Canvas canvas(raster);
    sg::traceSine(canvas, { a, b, lower, upper }, kWidth, kHeight);
    std::vector<Point> expected;
    for (int x = kFirstColumn[lower]; x <= kEndColumn[upper] - 2; ++x)
        expected.push_back({ x, kAxisRow });
    EXPECT_EQ(blackPixels(raster), expected);

    // Over the axes it adds nothing.
    Raster plot = preparedPlot(kWidth, kHeight);
    Canvas plotCanvas(plot);
    sg::traceSine(plotCanvas, { a, b, lower, upper }, kWidth, kHeight);
    EXPECT_EQ(rasterDifference(plot, preparedPlot(kWidth, kHeight)), "");
}

INSTANTIATE_TEST_SUITE_P(AllLimits, SineTraceFlat,
    ::testing::Combine(
        ::testing::Values(std::pair { 0, 1 }, std::pair { 0, -3 }, std::pair { 0, 0 }, std::pair { 2, 0 }, std::pair { -3, 0 }),
        ::testing::Range(0, 4), ::testing::Range(0, 3)));

TEST(SineTrace, ZeroWidthThrowsBeforeDrawing)
{
    Raster raster = preparedPlot(kWidth, kHeight);
    Canvas canvas(raster);
    canvas.moveTo(5, 6);
    try {
        sg::traceSine(canvas, { 3, 1, 0, 2 }, 0, kHeight);
        FAIL() << "no error for a width of 0";
    } catch (const sg::Error& error) {
        EXPECT_EQ(std::string(error.what()), "Floating point division by zero");
    }
    EXPECT_EQ(canvas.penPosition(), (Point { 5, 6 }));
    EXPECT_EQ(rasterDifference(raster, preparedPlot(kWidth, kHeight)), "");
    EXPECT_THROW(sg::sinePoints({ 1, 1, 3, 0 }, 0, 0), sg::Error);
}

TEST(SineTrace, ZeroHeightPutsEveryPointOnRow0)
{
    const auto points = sg::sinePoints({ 3, 1, 0, 2 }, kWidth, 0);
    ASSERT_EQ(points.size(), 862u);
    for (const Point& p : points)
        EXPECT_EQ(p.y, 0);

    Raster raster(kWidth, kHeight);
    Canvas canvas(raster);
    sg::traceSine(canvas, { 3, 1, 0, 2 }, kWidth, 0);
    EXPECT_EQ(blackPixels(raster).size(), 861u);
    EXPECT_EQ(blackColumnsInRow(raster, 0), run(0, 860));
}

// After a resize the curve is traced for the new picture-area size on the
// surface of the old one: scaled to the new size, centred on the new row
// H div 2, and cut off at the surface's edges.
struct Resize {
    int width;
    int height;
    int flatEnd; // h - 2 for the upper limit 3 pi: the last point is never painted
};

void PrintTo(const Resize& r, std::ostream* out) { *out << r.width << " x " << r.height; }

class SineTraceResized : public ::testing::TestWithParam<Resize> {};

TEST_P(SineTraceResized, CurveFollowsTheNewSize)
{
    const auto [width, height, flatEnd] = GetParam();
    const auto curve = [](int a) { return sg::Curve { a, 1, 0, 2 }; }; // -3 pi to 3 pi

    // A flat curve lies on the new axis row, clipped to the surface.
    Raster flat(kWidth, kHeight);
    Canvas flatCanvas(flat);
    sg::traceSine(flatCanvas, curve(0), width, height);
    std::vector<Point> expected;
    for (int x = 0; x <= std::min(flatEnd, kWidth - 1) && height / 2 < kHeight; ++x)
        expected.push_back({ x, height / 2 });
    EXPECT_EQ(blackPixels(flat), expected);

    for (int a = sg::kFactorMin; a <= sg::kFactorMax; ++a) {
        // Centred on the new row H div 2: rows mirror about it.
        const auto points = sg::sinePoints(curve(a), width, height);
        const auto mirrored = sg::sinePoints(curve(-a), width, height);
        ASSERT_EQ(points.size(), mirrored.size());
        for (std::size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(points[i].y + mirrored[i].y, 2 * (height / 2)) << "A " << a << ", point " << i;

        // On the old surface it paints just what it paints on a surface big
        // enough for the whole curve, where the two overlap.
        Raster surface(kWidth, kHeight);
        Canvas canvas(surface);
        sg::traceSine(canvas, curve(a), width, height);
        Raster whole(std::max(kWidth, width), std::max(kHeight, height + 1));
        Canvas wholeCanvas(whole);
        sg::traceSine(wholeCanvas, curve(a), width, height);
        EXPECT_EQ(differingPixels(surface, whole), std::vector<Point> {}) << "A " << a;
    }
}

INSTANTIATE_TEST_SUITE_P(LargerAndSmaller, SineTraceResized,
    ::testing::Values(Resize { 1000, 600, 998 }, Resize { 100, 100, 97 }, Resize { 862, 1000, 860 }, Resize { 1000, 200, 998 }));

// Every offered combination at the designed size: A and B from -3 to 3, four
// lower and three upper limits, 588 in all.
class SineTraceSweep : public ::testing::TestWithParam<std::tuple<int, int, int, int>> {};

TEST_P(SineTraceSweep, StructureMirrorAndRepetition)
{
    const auto [a, b, lowerIndex, upperIndex] = GetParam();
    const double lower = sg::lowerLimitAt(lowerIndex);
    const int g = kFirstColumn[lowerIndex];
    const int h = kEndColumn[upperIndex];

    // One point a column, g to h - 1, the first on the axis row (the sine of a
    // whole multiple of pi is all but 0), and none further from the axis row
    // than |A| sy rounded: 0, 75.67 -> 76, 151.33 -> 151, 227.
    constexpr int kReach[] = { 0, 76, 151, 227 };
    const auto points = sg::sinePoints({ a, b, lowerIndex, upperIndex }, kWidth, kHeight);
    ASSERT_EQ(points.size(), static_cast<std::size_t>(h - g));
    EXPECT_EQ(columnsOf(points), run(g, h - 1));
    EXPECT_EQ(points.front(), (Point { g, kAxisRow }));
    const int reach = kReach[std::abs(a)];
    for (const Point& p : points) {
        EXPECT_GE(p.y, kAxisRow - reach) << "column " << p.x;
        EXPECT_LE(p.y, kAxisRow + reach) << "column " << p.x;
    }

    // Every row is that of a plain double-precision evaluation of the
    // tracing formula, with the abscissa lower + i dx counted from the lower limit,
    // wherever that evaluation is not within 1e-6 of a rounding boundary (where
    // the extended-precision steps alone decide, and a double may differ).
    const double dx = 6 * kPi / kWidth;
    const double sy = kHeight / 6.0;
    std::size_t checked = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double v = kAxisRow - a * std::sin(b * (lower + static_cast<double>(i) * dx)) * sy;
        if (std::abs(v - std::floor(v) - 0.5) < 1e-6)
            continue;
        ++checked;
        EXPECT_EQ(points[i].y, static_cast<int>(std::floor(v + 0.5))) << "point " << i;
    }
    EXPECT_GE(checked * 100, points.size() * 99);

    // (-A, B) is the mirror image of (A, B) about the horizontal axis.
    const auto mirrored = sg::sinePoints({ -a, b, lowerIndex, upperIndex }, kWidth, kHeight);
    ASSERT_EQ(mirrored.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(mirrored[i], (Point { points[i].x, 2 * kAxisRow - points[i].y })) << "point " << i;
    }

    // Every point but the last is painted; a second tracing changes nothing.
    Raster raster = preparedPlot(kWidth, kHeight);
    Canvas canvas(raster);
    sg::traceSine(canvas, { a, b, lowerIndex, upperIndex }, kWidth, kHeight);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        if (raster.contains(points[i].x, points[i].y)) {
            EXPECT_TRUE(isBlack(raster, points[i].x, points[i].y)) << "point " << i;
        }
    }
    EXPECT_EQ(canvas.penPosition(), points.back());
    const Raster once = raster;
    sg::traceSine(canvas, { a, b, lowerIndex, upperIndex }, kWidth, kHeight);
    EXPECT_EQ(differingPixels(raster, once), std::vector<Point> {});

    // (A, -B) paints exactly the pixels of (-A, B), the sine being odd.
    Raster minusB = preparedPlot(kWidth, kHeight);
    Canvas minusBCanvas(minusB);
    sg::traceSine(minusBCanvas, { a, -b, lowerIndex, upperIndex }, kWidth, kHeight);
    Raster minusA = preparedPlot(kWidth, kHeight);
    Canvas minusACanvas(minusA);
    sg::traceSine(minusACanvas, { -a, b, lowerIndex, upperIndex }, kWidth, kHeight);
    EXPECT_EQ(differingPixels(minusB, minusA), std::vector<Point> {});
}

INSTANTIATE_TEST_SUITE_P(AllOffered, SineTraceSweep,
    ::testing::Combine(::testing::Range(sg::kFactorMin, sg::kFactorMax + 1), ::testing::Range(sg::kFactorMin, sg::kFactorMax + 1),
        ::testing::Range(0, 4), ::testing::Range(0, 3)));

} // namespace
