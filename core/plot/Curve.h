// SPDX-License-Identifier: MIT
#pragma once
// One curve of the picture: y = A sin(B x) from a lower to an upper limit of
// x. The limits are positions in the core's tables of limits (GraphParams.h),
// as the dialog's lists select them and the render command reads them; their
// values come from those tables alone.

namespace sg {

struct Curve {
    int a = 0;
    int b = 0;
    int lower = 0; // into kLowerLimits
    int upper = 0; // into kUpperLimits

    bool operator==(const Curve& other) const
    {
        return a == other.a && b == other.b && lower == other.lower && upper == other.upper;
    }
    bool operator!=(const Curve& other) const { return !(*this == other); }
};

} // namespace sg
