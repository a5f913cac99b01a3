// SPDX-License-Identifier: MIT
#pragma once
// Small readers of a Raster for the core tests: which pixels are black, and
// where two rasters differ. They only look; nothing here draws.

#include "plot/Canvas.h"
#include "plot/Raster.h"

#include <cstddef>
#include <ostream>
#include <vector>

namespace sg {

// Lets GoogleTest print points (and lists of them) readably in failures.
inline void PrintTo(const Point& point, std::ostream* out)
{
    *out << '(' << point.x << ", " << point.y << ')';
}

namespace inspect {

inline bool isBlack(const Raster& raster, int x, int y)
{
    return raster.pixel(x, y) == kBlack;
}

inline std::vector<int> blackColumnsInRow(const Raster& raster, int y)
{
    std::vector<int> columns;
    for (int x = 0; x < raster.width(); ++x) {
        if (isBlack(raster, x, y))
            columns.push_back(x);
    }
    return columns;
}

inline std::vector<int> blackRowsInColumn(const Raster& raster, int x)
{
    std::vector<int> rows;
    for (int y = 0; y < raster.height(); ++y) {
        if (isBlack(raster, x, y))
            rows.push_back(y);
    }
    return rows;
}

// Every black pixel, row by row from the top, left to right in a row.
inline std::vector<Point> blackPixels(const Raster& raster)
{
    std::vector<Point> points;
    for (int y = 0; y < raster.height(); ++y) {
        for (int x = 0; x < raster.width(); ++x) {
            if (isBlack(raster, x, y))
                points.push_back({ x, y });
        }
    }
    return points;
}

inline std::size_t blackCount(const Raster& raster) { return blackPixels(raster).size(); }

// The pixels of `part` that differ from the pixels of `whole` at the same
// place shifted by (left, top); `whole` must contain that shifted rectangle.
inline std::vector<Point> differingPixels(const Raster& part, const Raster& whole, int left = 0, int top = 0)
{
    std::vector<Point> points;
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
            if (part.pixel(x, y) != whole.pixel(x + left, y + top))
                points.push_back({ x, y });
        }
    }
    return points;
}

// A consecutive run first, first + 1, ..., last (empty when last < first).
inline std::vector<int> run(int first, int last)
{
    std::vector<int> values;
    for (int v = first; v <= last; ++v)
        values.push_back(v);
    return values;
}

} // namespace inspect

} // namespace sg
