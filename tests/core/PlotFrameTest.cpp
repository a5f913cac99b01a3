// SPDX-License-Identifier: MIT
#include "plot/PlotFrame.h"

#include "RasterInspect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace {

using sg::Canvas;
using sg::Point;
using sg::Raster;
using namespace sg::inspect;

TEST(PlotFrame, DesignedSizeIsWhiteExceptRow227AndColumn431)
{
    // 862 / 2 is 431 and 454 / 2 is 227, the column and the row expected to be black.
    Raster raster(862, 454);
    Canvas canvas(raster);
    sg::preparePlot(canvas);
    EXPECT_EQ(blackColumnsInRow(raster, 227), run(0, 861));
    EXPECT_EQ(blackRowsInColumn(raster, 431), run(0, 453));
    // The axes share the pixel (431, 227), so it is counted once: 862 + 454 - 1 = 1315. With both
    // lines found complete above, this total leaves no room for a black pixel elsewhere.
    EXPECT_EQ(blackCount(raster), 862u + 454u - 1u);
    // Row 454 is one below the last row, 453, so the pen waits just outside the picture.
    EXPECT_EQ(canvas.penPosition(), (Point { 431, 454 }));
}

struct Size {
    int width;
    int height;
    int axisColumn;
    int axisRow;
};

void PrintTo(const Size& s, std::ostream* out) { *out << s.width << " x " << s.height; }

class PlotFrameSize : public ::testing::TestWithParam<Size> {};

TEST_P(PlotFrameSize, AxesLieOnTheLowerHalfOfTheSplit)
{
    const Size size = GetParam();
    // Halves are rounded down: a width of 7 gives column 3, a width of 8 gives column 4.
    EXPECT_EQ(sg::axisColumn(size.width), size.axisColumn);
    EXPECT_EQ(sg::axisRow(size.height), size.axisRow);

    // Start from a dirty raster: preparing the plot must clear it.
    Raster raster(size.width, size.height);
    // The width is widened before the multiplication, so the product is not computed in int.
    std::fill(raster.data(), raster.data() + static_cast<std::ptrdiff_t>(size.width) * size.height, sg::kBlack);
    Canvas canvas(raster);
    // An odd place for the pen, so that the position checked at the end can only come from
    // preparePlot().
    canvas.moveTo(-7, 99);
    sg::preparePlot(canvas);

    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            const bool onAxis = x == size.axisColumn || y == size.axisRow;
            EXPECT_EQ(isBlack(raster, x, y), onAxis) << "(" << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(canvas.penPosition(), (Point { size.axisColumn, size.height }));
}

// In the 1 x 1, 2 x 1 and 1 x 2 pictures the axes cover every pixel. Where a side is 0 the pixel
// loops do nothing, and only the axis positions and the pen are checked.
INSTANTIATE_TEST_SUITE_P(OddEvenAndTiny, PlotFrameSize,
    ::testing::Values(
        Size { 862, 454, 431, 227 }, Size { 7, 5, 3, 2 }, Size { 8, 6, 4, 3 },
        Size { 1, 1, 0, 0 }, Size { 2, 1, 1, 0 }, Size { 1, 2, 0, 1 }, Size { 3, 3, 1, 1 },
        Size { 0, 5, 0, 2 }, Size { 5, 0, 2, 0 }, Size { 0, 0, 0, 0 }));

} // namespace
