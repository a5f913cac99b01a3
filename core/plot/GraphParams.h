// SPDX-License-Identifier: MIT
#pragma once
// What a curve can be made of: the factors A and B, kFactorMin to kFactorMax,
// and the limits of x, each with the text the parameter dialog's list shows,
// the text the render command reads and prints, and its exact value. The
// dialog fills its four lists from here and reads every selection by its
// position; the render command takes its limits' texts from the same table.
// The completion rule by which typing into a list selects one of its items
// is in Completion.h.

#include "plot/Curve.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace sg {

// The factors the dialog offers, each list in order from the least.
inline constexpr int kFactorMin = -3;
inline constexpr int kFactorMax = 3;

// A factor whose list has no selection reads as this value, outside the range.
inline constexpr int kNoFactor = kFactorMin - 1;

struct Limit {
    std::string_view dialogText;  // as the dialog's list shows it, letter case and all
    std::string_view commandText; // as the render command prints it
    double value;                 // the double nearest to the multiple of pi
};

// The nearest doubles to k pi; their bit patterns are 0x4022D97C7F3321D2 (3 pi),
// 0x401921FB54442D18 (2 pi) and 0x400921FB54442D18 (pi).
inline constexpr std::array<Limit, 4> kLowerLimits { {
    { "-3*pi", "-3pi", -0x1.2d97c7f3321d2p+3 },
    { "-2*pi", "-2pi", -0x1.921fb54442d18p+2 },
    { "-Pi", "-pi", -0x1.921fb54442d18p+1 },
    { "0", "0", 0.0 },
} };
inline constexpr std::array<Limit, 3> kUpperLimits { {
    { "Pi", "pi", 0x1.921fb54442d18p+1 },
    { "2*PI", "2pi", 0x1.921fb54442d18p+2 },
    { "3*Pi", "3pi", 0x1.2d97c7f3321d2p+3 },
} };

// "-3", "-2", "-1", "0", "1", "2", "3": the factors in list order.
const std::vector<std::string>& factorItems();

// The factor of a list's position: kFactorMin for 0 and so on; kNoFactor for
// -1 (no selection) and any other position outside the list.
int factorAt(int index);

// The dialog's texts of the limits, in list order.
const std::vector<std::string>& lowerLimitItems();
const std::vector<std::string>& upperLimitItems();

// The value of a limit by its position. A position outside the table gives
// NaN: the dialog never lets anybody read a limit without a selection.
double lowerLimitAt(int index);
double upperLimitAt(int index);

// Every curve the dialog offers, by A, then B, then the lower and the upper
// limit, each from its list's first item: 7 x 7 x 4 x 3 = 588.
const std::vector<Curve>& everyCurve();

} // namespace sg
