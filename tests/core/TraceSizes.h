// SPDX-License-Identifier: MIT
#pragma once
// The picture-area sizes at which the tracing is compared with the reference
// (and, in the test command, the Arm build's points with the x86-64 build's).
// The first sizes are there because the reference, searching widths and
// heights 1..2000 (sinegraph-sweep --hard-cases), found that one step done
// another way changes a point there; the others are the sizes that the other
// tests use. One size a line, "{ W, H,": the test command reads them here.

#include <ostream>
#include <vector>

namespace sg::testing {

struct TraceSize {
    int width;
    int height;
    const char* why;
};

inline void PrintTo(const TraceSize& size, std::ostream* out)
{
    *out << size.width << " x " << size.height << " (" << size.why << ")";
}

inline std::vector<TraceSize> traceSizes()
{
    return {
        { 862, 454, "the designed size" },
        // Found by the reference: the change named alters a point here.
        { 4, 3, "column-edge abscissa" },
        { 862, 46, "column-edge abscissa at the designed width" },
        { 19, 1, "double limit columns: the end column of 3 pi" },
        { 813, 1, "double limit columns: the end columns of pi and 3 pi" },
        { 4, 5, "double row: sines of exactly +-1 with A = +-3" },
        { 108, 2, "double row: y = 1.5" },
        { 36, 6, "double sine, double abscissa, double row: the sine of pi / 6" },
        { 1728, 6, "double sine, double abscissa at a wide picture" },
        // The other sizes of the tests, so that every one is also compared
        // between platforms.
        { 862, 455, "odd height at the designed width" },
        { 862, 0, "zero height" },
        { 862, 1000, "resized" },
        { 1000, 600, "resized" },
        { 1000, 200, "resized" },
        { 100, 100, "resized" },
        { 100, 50, "3 pi just below a column edge" },
        { 862, 50, "3 pi just above a column edge" },
        { 1000, 50, "3 pi just above a column edge" },
        { 12, 455, "exact peaks at an odd height" },
        { 12, 3, "ties at half rows" },
        { 12, 9, "ties at half rows" },
        { 12, 15, "ties at half rows" },
        { 12, 21, "ties at half rows" },
    };
}

} // namespace sg::testing
