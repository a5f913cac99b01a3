#include "GraphParams.h"
#include "SineTrace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cstdint>

namespace {

std::uint64_t bitsOf(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(SineTrace, ScaleAtDesignedSizeHasDocumentedBits)
{
    const sg::TraceScale scale = sg::traceScale(862, 454);
    EXPECT_EQ(bitsOf(scale.columnWidth), 0x3F96645D3FCAB32Au);
    EXPECT_EQ(bitsOf(scale.rowScale), 0x4052EAAAAAAAAAABu);
}

struct WorkedRun {
    int a, b, lowerIndex, upperIndex;
    sg::Point first;
    std::vector<sg::Point> following;
    sg::Point last;
    std::size_t lines;
};

TEST(SineTrace, WorkedRunsAtDesignedSize)
{
    const WorkedRun runs[] = {
        { 3, 1, 0, 2, { 0, 227 }, { { 1, 232 }, { 2, 237 }, { 3, 242 }, { 4, 247 }, { 5, 252 } }, { 861, 222 }, 861 },
        { -2, 3, 3, 0, { 431, 227 }, { { 432, 237 }, { 433, 247 }, { 434, 257 } }, { 573, 244 }, 142 },
        { 1, 0, 2, 1, { 287, 227 }, { { 288, 227 }, { 289, 227 }, { 290, 227 } }, { 717, 227 }, 430 },
    };
    for (const WorkedRun& run : runs) {
        const auto points = sg::sinePoints(run.a, run.b, sg::lowerLimitAt(run.lowerIndex), sg::upperLimitAt(run.upperIndex), 862, 454);
        ASSERT_EQ(points.size(), run.lines + 1);
        EXPECT_EQ(points.front(), run.first);
        for (std::size_t i = 0; i < run.following.size(); ++i)
            EXPECT_EQ(points[i + 1], run.following[i]) << "point " << i + 1;
        EXPECT_EQ(points.back(), run.last);
    }
}

} // namespace
