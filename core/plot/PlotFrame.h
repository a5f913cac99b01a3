// SPDX-License-Identifier: MIT
#pragma once
// The fixed coordinate frame of every picture: x runs from -3 pi at the left
// edge to +3 pi at the right, y from +3 at the top to -3 at the bottom, and the
// two axes cross at (W div 2, H div 2). preparePlot() makes a fresh surface
// of that frame: white, with both axes, and nothing else (no ticks, labels or
// border). The tracing of curves lives in SineTrace.

#include "plot/Canvas.h"

namespace sg {

// The picture area's designed size: the window's client area at start-up and
// the render command's default picture.
inline constexpr int kDesignedWidth = 862;
inline constexpr int kDesignedHeight = 454;

inline int axisRow(int height) { return height / 2; }
inline int axisColumn(int width) { return width / 2; }

// Fills the canvas's raster white and draws the horizontal axis on row
// H div 2 (columns 0 to W - 1) and the vertical axis on column W div 2
// (rows 0 to H - 1). Leaves the pen at (W div 2, H).
void preparePlot(Canvas& canvas);

} // namespace sg
