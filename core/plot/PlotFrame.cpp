// SPDX-License-Identifier: MIT
#include "plot/PlotFrame.h"

namespace sg {

void preparePlot(Canvas& canvas)
{
    const int width = canvas.raster().width();
    const int height = canvas.raster().height();
    // The fill comes first because it would otherwise cover the axes.
    canvas.fillRect(0, 0, width, height);
    // Lines omit their end point, so ending at 862 paints columns 0 to 861.
    canvas.moveTo(0, axisRow(height));
    canvas.lineTo(width, axisRow(height));
    canvas.moveTo(axisColumn(width), 0);
    canvas.lineTo(axisColumn(width), height);
}

} // namespace sg
