// SPDX-License-Identifier: MIT
#include "plot/Canvas.h"

#include "Differences.h"
#include "RasterInspect.h"
#include "plot/Wide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

using sg::Canvas;
using sg::Point;
using sg::Raster;
using namespace sg::inspect;
using sg::testing::rasterDifference;

void fillBlack(Raster& raster)
{
    std::fill(raster.data(), raster.data() + static_cast<std::ptrdiff_t>(raster.width()) * raster.height(), sg::kBlack);
}

// "" when the raster is white exactly inside [left, right) x [top, bottom)
// and black everywhere else, otherwise the first pixel that is not.
std::string whiteOnlyInside(const Raster& raster, int left, int top, int right, int bottom)
{
    return sg::testing::pixelDifference(
        raster.width(), raster.height(),
        [&](int x, int y) { return raster.pixel(x, y); },
        [&](int x, int y) { return x >= left && x < right && y >= top && y < bottom ? sg::kWhite : sg::kBlack; });
}

// A blank width x height raster after the pen has moved to the first point
// and drawn a line to each following one, and where the pen was left.
struct Drawing {
    Raster raster;
    Point pen;
};

Drawing polyline(int width, int height, const std::vector<Point>& points)
{
    Drawing drawing { Raster(width, height), {} };
    Canvas canvas(drawing.raster);
    canvas.moveTo(points.front().x, points.front().y);
    for (std::size_t i = 1; i < points.size(); ++i)
        canvas.lineTo(points[i].x, points[i].y);
    drawing.pen = canvas.penPosition();
    return drawing;
}

TEST(Canvas, LineToPaintsStartButNotEnd)
{
    const Drawing line = polyline(5, 1, { { 0, 0 }, { 4, 0 } });
    EXPECT_EQ(blackColumnsInRow(line.raster, 0), (std::vector<int> { 0, 1, 2, 3 }));
}

TEST(Canvas, MoveToAndALineToOwnPositionPaintNothing)
{
    const Drawing moved = polyline(3, 3, { { 1, 1 } });
    EXPECT_EQ(moved.pen, (Point { 1, 1 }));
    EXPECT_EQ(rasterDifference(moved.raster, Raster(3, 3)), "");

    const Drawing still = polyline(5, 5, { { 2, 3 }, { 2, 3 } });
    EXPECT_EQ(rasterDifference(still.raster, Raster(5, 5)), "");
    EXPECT_EQ(still.pen, (Point { 2, 3 }));
}

TEST(Canvas, LinesJoinAtTheirCommonPoint)
{
    // The end of one line is the start of the next, so a polyline paints every
    // corner except its very last point.
    const Drawing corner = polyline(5, 5, { { 0, 0 }, { 4, 0 }, { 4, 4 } });
    EXPECT_EQ(blackColumnsInRow(corner.raster, 0), (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_EQ(blackRowsInColumn(corner.raster, 4), (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ(corner.pen, (Point { 4, 4 }));
}

TEST(Canvas, HalfwayMinorStepRoundsAwayFromTheStart)
{
    // Canvas.h: the minor coordinate is rounded to the nearest pixel, halves
    // away from the start. At step 2 of 4 the line (0,0)-(4,1) is exactly half
    // a row down, so that pixel goes to the end's row in both directions.
    EXPECT_EQ(blackPixels(polyline(5, 2, { { 0, 0 }, { 4, 1 } }).raster),
        (std::vector<Point> { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 1 } }));
    EXPECT_EQ(blackPixels(polyline(5, 2, { { 4, 1 }, { 0, 0 } }).raster),
        (std::vector<Point> { { 1, 0 }, { 2, 0 }, { 3, 1 }, { 4, 1 } }));
}

// A line from the centre of a 41 x 41 raster by (dx, dy).
struct Direction {
    int dx;
    int dy;
};

void PrintTo(const Direction& d, std::ostream* out) { *out << "by (" << d.dx << ", " << d.dy << ")"; }

class CanvasOctant : public ::testing::TestWithParam<Direction> {};

TEST_P(CanvasOctant, PaintsOnePixelPerStepOfTheLongerAxis)
{
    const auto [dx, dy] = GetParam();
    constexpr int kCentre = 20;
    const Drawing line = polyline(41, 41, { { kCentre, kCentre }, { kCentre + dx, kCentre + dy } });

    const int steps = std::max(std::abs(dx), std::abs(dy));
    const std::vector<Point> painted = blackPixels(line.raster);
    EXPECT_EQ(painted.size(), static_cast<std::size_t>(steps));
    EXPECT_TRUE(isBlack(line.raster, kCentre, kCentre));
    EXPECT_FALSE(isBlack(line.raster, kCentre + dx, kCentre + dy));
    EXPECT_EQ(line.pen, (Point { kCentre + dx, kCentre + dy }));

    // Each step lies within the line's bounding box and advances the longer
    // axis by one: the painted pixels cover that axis from the start up to,
    // not including, the end, once each.
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    std::vector<int> major;
    for (const Point& p : painted) {
        EXPECT_LE(std::min(0, dx), p.x - kCentre);
        EXPECT_GE(std::max(0, dx), p.x - kCentre);
        EXPECT_LE(std::min(0, dy), p.y - kCentre);
        EXPECT_GE(std::max(0, dy), p.y - kCentre);
        major.push_back(std::abs(xMajor ? p.x - kCentre : p.y - kCentre));
    }
    std::sort(major.begin(), major.end());
    EXPECT_EQ(major, run(0, steps - 1));
}

INSTANTIATE_TEST_SUITE_P(AllOctantsAndAxes, CanvasOctant,
    ::testing::Values(
        // one slanted line in each octant
        Direction { 17, 5 }, Direction { 5, 17 }, Direction { -5, 17 }, Direction { -17, 5 },
        Direction { -17, -5 }, Direction { -5, -17 }, Direction { 5, -17 }, Direction { 17, -5 },
        // the eight directions on the octants' borders
        Direction { 13, 0 }, Direction { 13, 13 }, Direction { 0, 13 }, Direction { -13, 13 },
        Direction { -13, 0 }, Direction { -13, -13 }, Direction { 0, -13 }, Direction { 13, -13 },
        // one step, and a nearly flat and a nearly steep line
        Direction { 1, 0 }, Direction { -1, 1 }, Direction { 20, 1 }, Direction { -1, -20 }));

TEST(Canvas, FillRectExcludesRightColumnAndBottomRowAndKeepsThePen)
{
    Raster raster(6, 5);
    fillBlack(raster);
    Canvas canvas(raster);
    canvas.moveTo(-3, 7);
    canvas.fillRect(1, 1, 4, 3);
    EXPECT_EQ(whiteOnlyInside(raster, 1, 1, 4, 3), "");
    EXPECT_EQ(canvas.penPosition(), (Point { -3, 7 }));
}

struct Rect {
    int left, top, right, bottom;
};

void PrintTo(const Rect& r, std::ostream* out)
{
    *out << "[" << r.left << ", " << r.right << ") x [" << r.top << ", " << r.bottom << ")";
}

class CanvasFillClip : public ::testing::TestWithParam<Rect> {};

TEST_P(CanvasFillClip, FillsExactlyTheRectanglesPartOnTheRaster)
{
    const Rect r = GetParam();
    Raster raster(7, 5);
    fillBlack(raster);
    Canvas canvas(raster);
    canvas.fillRect(r.left, r.top, r.right, r.bottom);
    EXPECT_EQ(whiteOnlyInside(raster, r.left, r.top, r.right, r.bottom), "");
}

INSTANTIATE_TEST_SUITE_P(Clipping, CanvasFillClip,
    ::testing::Values(
        Rect { -5, -5, 3, 2 }, Rect { 4, 2, 100, 100 }, Rect { 0, 0, 7, 5 },
        Rect { INT_MIN, INT_MIN, INT_MAX, INT_MAX }, Rect { INT_MIN, 1, 2, INT_MAX },
        Rect { 10, 10, 20, 20 }, Rect { 100, 0, 200, 5 }, Rect { INT_MAX, 0, INT_MAX, 5 }, Rect { -20, -20, -10, -10 }, Rect { INT_MAX, INT_MAX, INT_MIN, INT_MIN },
        Rect { 5, 3, 1, 1 }, Rect { 2, 2, 2, 5 }, Rect { 7, 0, 8, 5 }, Rect { 0, 5, 7, 6 }));

TEST(Canvas, DrawingOnAnEmptyRasterIsHarmless)
{
    for (const auto& [w, h] : { std::pair { 0, 0 }, std::pair { 0, 5 }, std::pair { 5, 0 } }) {
        Raster raster(w, h);
        Canvas canvas(raster);
        canvas.fillRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
        canvas.moveTo(-1, -1);
        canvas.lineTo(10, 10);
        canvas.lineTo(0, 3);
        EXPECT_EQ(canvas.penPosition(), (Point { 0, 3 }));
    }
}

// Clipping must neither lose nor shift pixels: a line drawn on a small raster
// paints exactly what the same line paints, translated, on a large raster that
// holds both of its end points, in the part where the two overlap.
TEST(Canvas, ClippedLinesPaintWhatAnUnclippedLinePaints)
{
    constexpr int kLeft = 100;
    constexpr int kTop = 80;
    const int xs[] = { -100, -37, -3, 0, 5, 12, 13, 16, 139 };
    const int ys[] = { -80, -23, -2, 0, 4, 8, 9, 11, 119 };
    std::vector<Point> ends;
    for (int x : xs) {
        for (int y : ys)
            ends.push_back({ x, y });
    }
    for (const Point& from : ends) {
        for (const Point& to : ends) {
            const Drawing small = polyline(13, 9, { from, to });
            const Drawing large = polyline(240, 200, { { from.x + kLeft, from.y + kTop }, { to.x + kLeft, to.y + kTop } });
            EXPECT_EQ(differingPixels(small.raster, large.raster, kLeft, kTop), std::vector<Point> {})
                << "line (" << from.x << ", " << from.y << ") to (" << to.x << ", " << to.y << ")";
        }
    }
}

// Whether the line from `from` to `to` paints the pixel (x, y), by the rule of
// Canvas.h worked out for that one pixel: the step i is its distance from the
// start along the longer axis (0 <= i < steps), and its offset along the
// shorter axis is round(i * |d| / steps), halves away from the start.
#if defined(__SIZEOF_INT128__)

__extension__ using I128 = __int128;

bool linePaints(Point from, Point to, int x, int y)
{
    const I128 dx = static_cast<I128>(to.x) - from.x;
    const I128 dy = static_cast<I128>(to.y) - from.y;
    const I128 adx = dx < 0 ? -dx : dx;
    const I128 ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    const I128 steps = xMajor ? adx : ady;
    if (steps == 0)
        return false;
    const I128 majorMove = (xMajor ? static_cast<I128>(x) - from.x : static_cast<I128>(y) - from.y) * ((xMajor ? dx : dy) < 0 ? -1 : 1);
    if (majorMove < 0 || majorMove >= steps)
        return false;
    const I128 delta = xMajor ? ady : adx;
    const I128 offset = (2 * majorMove * delta + steps) / (2 * steps);
    const I128 minorMove = (xMajor ? static_cast<I128>(y) - from.y : static_cast<I128>(x) - from.x) * ((xMajor ? dy : dx) < 0 ? -1 : 1);
    return minorMove == offset;
}

#else

// Without a 128-bit integer: the offset is minorMove exactly when
// 2 steps minorMove <= 2 i delta + steps < 2 steps (minorMove + 1), products
// of at most 66 bits, compared with Wide.h's product (checked on its own in
// WideTest) and without its division, which the canvas uses.
bool wideLess(sg::Wide l, sg::Wide r)
{
    return l.high < r.high || (l.high == r.high && l.low < r.low);
}

bool linePaints(Point from, Point to, int x, int y)
{
    const long long dx = static_cast<long long>(to.x) - from.x;
    const long long dy = static_cast<long long>(to.y) - from.y;
    const long long adx = dx < 0 ? -dx : dx;
    const long long ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    const long long steps = xMajor ? adx : ady;
    if (steps == 0)
        return false;
    const long long majorMove = (xMajor ? static_cast<long long>(x) - from.x : static_cast<long long>(y) - from.y) * ((xMajor ? dx : dy) < 0 ? -1 : 1);
    if (majorMove < 0 || majorMove >= steps)
        return false;
    const long long delta = xMajor ? ady : adx;
    const long long minorMove = (xMajor ? static_cast<long long>(y) - from.y : static_cast<long long>(x) - from.x) * ((xMajor ? dy : dx) < 0 ? -1 : 1);
    if (minorMove < 0)
        return false;
    const auto u = [](long long v) { return static_cast<std::uint64_t>(v); };
    const sg::Wide middle = sg::addWide(sg::multiplyWide(u(2 * majorMove), u(delta)), u(steps));
    const sg::Wide below = sg::multiplyWide(u(2 * steps), u(minorMove));
    const sg::Wide above = sg::multiplyWide(u(2 * steps), u(minorMove + 1));
    return !wideLess(middle, below) && wideLess(middle, above);
}

#endif

// Lines whose ends lie anywhere in the int range, even at INT_MIN and
// INT_MAX, write nothing outside the raster (the sanitizer build proves it)
// and paint inside it exactly the pixels of the unclipped line.
TEST(Canvas, LinesWithExtremeEndsAreClippedExactly)
{
    const int coordinates[] = { INT_MIN, INT_MIN + 1, -1000000000, -70001, -1, 0, 6, 12, 13, 70000, 1000000000, INT_MAX - 1, INT_MAX };
    std::vector<Point> ends;
    for (int x : coordinates) {
        for (int y : coordinates)
            ends.push_back({ x, y });
    }
    // Lines that cross the raster from far away, at awkward slopes.
    ends.push_back({ -1000000000, -999999996 });
    ends.push_back({ 1000000011, 1000000003 });
    ends.push_back({ INT_MIN, INT_MIN / 3 * 2 });
    ends.push_back({ INT_MAX, INT_MAX / 3 * 2 });

    for (const Point& from : ends) {
        for (const Point& to : ends) {
            const Drawing line = polyline(13, 9, { from, to });
            ASSERT_EQ(line.pen, to);
            for (int y = 0; y < line.raster.height(); ++y) {
                for (int x = 0; x < line.raster.width(); ++x) {
                    ASSERT_EQ(isBlack(line.raster, x, y), linePaints(from, to, x, y))
                        << "pixel (" << x << ", " << y << ") of the line (" << from.x << ", " << from.y
                        << ") to (" << to.x << ", " << to.y << ")";
                }
            }
        }
    }
}

TEST(Canvas, SomeExtremeLinesDoCrossTheRaster)
{
    // Guards the test above against passing on lines that all miss.
    Raster raster(13, 9);
    Canvas canvas(raster);
    canvas.moveTo(INT_MIN, 4);
    canvas.lineTo(INT_MAX, 4);
    EXPECT_EQ(blackColumnsInRow(raster, 4), run(0, 12));
    canvas.moveTo(6, INT_MAX);
    canvas.lineTo(6, INT_MIN);
    EXPECT_EQ(blackRowsInColumn(raster, 6), run(0, 8));

    Raster diagonal(13, 9);
    Canvas diagonalCanvas(diagonal);
    diagonalCanvas.moveTo(INT_MIN, INT_MIN);
    diagonalCanvas.lineTo(INT_MAX, INT_MAX);
    std::vector<Point> expected;
    for (int k = 0; k < 9; ++k)
        expected.push_back({ k, k });
    EXPECT_EQ(blackPixels(diagonal), expected);
}

} // namespace
