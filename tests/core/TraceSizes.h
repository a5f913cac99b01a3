// SPDX-License-Identifier: MIT
#pragma once
// The picture-area sizes at which the tracing is compared with the reference
// (and, in the test command, the Arm build's points with the x86-64 build's).
// Each size but the designed one is there because the reference, searching
// widths and heights 1..2000 (sinegraph-sweep --hard-cases), found that one
// step done another way changes a point there. One size a line, "{ W, H,":
// the test command reads them from this file.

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
        { 4, 3, "column-edge abscissa" },
        { 36, 6, "double sine, double abscissa" },
        { 19, 20, "double limit columns" },
        { 4, 5, "double row" },
    };
}

} // namespace sg::testing
