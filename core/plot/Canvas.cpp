// SPDX-License-Identifier: MIT
#include "plot/Canvas.h"

#include "plot/Wide.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace sg {

namespace {

// The smallest and largest step i (0 <= i < steps) at which start + sign * i
// lies in [0, size). Empty when first > last.
struct StepRange {
    long long first;
    long long last;
};

StepRange stepsInside(long long start, int sign, long long steps, long long size)
{
    long long first = 0;
    long long last = steps - 1;
    if (sign > 0) {
        first = std::max(first, -start);
        last = std::min(last, size - 1 - start);
    } else {
        first = std::max(first, start - (size - 1));
        last = std::min(last, start);
    }
    return { first, last };
}

} // namespace

void Canvas::fillRect(int left, int top, int right, int bottom)
{
    const int x0 = std::max(left, 0);
    const int y0 = std::max(top, 0);
    const int x1 = std::min(right, m_raster.width());
    const int y1 = std::min(bottom, m_raster.height());
    // An empty or wholly outside rectangle returns here: row + x0 for a left
    // edge beyond the raster would point outside the pixels, which is
    // undefined even when nothing is written through it.
    if (x0 >= x1 || y0 >= y1)
        return;
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* row = m_raster.data() + static_cast<std::ptrdiff_t>(y) * m_raster.width();
        std::fill(row + x0, row + x1, kWhite);
    }
}

void Canvas::lineTo(int x, int y)
{
    const long long x0 = m_pen.x;
    const long long y0 = m_pen.y;
    m_pen = { x, y };

    const long long dx = static_cast<long long>(x) - x0;
    const long long dy = static_cast<long long>(y) - y0;
    const long long adx = std::llabs(dx);
    const long long ady = std::llabs(dy);
    const bool xMajor = adx >= ady;
    const long long steps = xMajor ? adx : ady; // the end point is step `steps`, never painted
    if (steps == 0)
        return;

    const long long majorStart = xMajor ? x0 : y0;
    const long long minorStart = xMajor ? y0 : x0;
    const int majorSign = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int minorSign = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const long long minorDelta = xMajor ? ady : adx;
    const long long majorSize = xMajor ? m_raster.width() : m_raster.height();

    // Only the steps whose major coordinate is on the raster are visited, so a
    // line from far outside costs no more than one across the raster.
    const StepRange range = stepsInside(majorStart, majorSign, steps, majorSize);
    if (range.first > range.last)
        return;

    // Offset along the minor axis at step i: round(i * minorDelta / steps),
    // halves away from the start, i.e. floor((2 i minorDelta + steps) / 2 steps).
    // It is found once for the first visible step, then carried as a
    // Bresenham error term so the loop needs no division.
    const long long twoSteps = 2 * steps;
    // Steps and the minor delta are at most 2^32, so the numerator needs up to 66 bits.
    const long long twoDelta = 2 * minorDelta;
    const Wide numerator = addWide(multiplyWide(static_cast<std::uint64_t>(2 * range.first), static_cast<std::uint64_t>(minorDelta)),
        static_cast<std::uint64_t>(steps));
    const WideQuotient start = divideWide(numerator, static_cast<std::uint64_t>(twoSteps));
    long long offset = static_cast<long long>(start.quotient);
    long long error = static_cast<long long>(start.remainder);
    for (long long i = range.first; i <= range.last; ++i) {
        const long long major = majorStart + majorSign * i;
        const long long minor = minorStart + minorSign * offset;
        const long long px = xMajor ? major : minor;
        const long long py = xMajor ? minor : major;
        if (m_raster.contains(px, py))
            m_raster.setPixel(static_cast<int>(px), static_cast<int>(py), kBlack);
        error += twoDelta; // twoDelta <= twoSteps: at most one carry a step
        if (error >= twoSteps) {
            error -= twoSteps;
            ++offset;
        }
    }
}

} // namespace sg
