// SPDX-License-Identifier: MIT
#pragma once
// A Canvas draws on a Raster with a one-pixel black pen and fills with a white
// brush. moveTo() sets the pen position; lineTo() paints from there up to, but
// not including, the end point, and leaves the pen there. All painting is
// clipped to the raster, so any int coordinates are safe. It knows nothing of
// windows, colours beyond black and white, or file formats.

#include "plot/Raster.h"

namespace sg {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point& other) const { return x == other.x && y == other.y; }
    bool operator!=(const Point& other) const { return !(*this == other); }
};

class Canvas {
public:
    explicit Canvas(Raster& raster)
        : m_raster(raster)
    {
    }

    Raster& raster() { return m_raster; }
    const Raster& raster() const { return m_raster; }

    // Fills [left, right) x [top, bottom) with the white brush; the pen is untouched.
    void fillRect(int left, int top, int right, int bottom);

    void moveTo(int x, int y) { m_pen = { x, y }; }

    // Bresenham-type line: one pixel per step along the longer axis, the other
    // coordinate rounded to the nearest pixel (halves away from the start).
    // A line to the pen's own position paints nothing.
    void lineTo(int x, int y);

    Point penPosition() const { return m_pen; }

private:
    Raster& m_raster;
    Point m_pen;
};

} // namespace sg
