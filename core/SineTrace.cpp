// SPDX-License-Identifier: MIT
#include "SineTrace.h"

namespace sg {

void traceSine(Canvas& canvas, int a, int b, double lower, double upper, int width, int height)
{
    // The explicit template argument picks the header's template; a plain call would prefer this
    // overload and recurse without end.
    traceSine<Canvas>(canvas, a, b, lower, upper, width, height);
}

namespace {

struct PointRecorder {
    std::vector<Point>& points;
    void moveTo(int x, int y) { points.push_back({ x, y }); }
    void lineTo(int x, int y) { points.push_back({ x, y }); }
};

} // namespace

std::vector<Point> sinePoints(int a, int b, double lower, double upper, int width, int height)
{
    std::vector<Point> points;
    PointRecorder recorder { points };
    // The recorder runs the same template as a canvas, so both visit the same points.
    traceSine(recorder, a, b, lower, upper, width, height);
    return points;
}

} // namespace sg
