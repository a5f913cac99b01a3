// SPDX-License-Identifier: MIT
#pragma once
// What the parameter dialog's four lists offer and what their selections mean:
// the factor items "-3" to "3", the limit items and their exact values. The
// dialog fills its factor lists from factorItems() and reads them with
// factorValue(); its limit lists hold the texts of its .ui form, which a test
// keeps equal to the items here, and it reads a limit by the selected
// position. The completion rule by which typing into a list selects one of
// its items is in Completion.h.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sg {

// A factor whose list has no selection reads as this value, outside -3..3.
inline constexpr int kNoFactor = -4;

// "-3", "-2", "-1", "0", "1", "2", "3", in list order.
const std::vector<std::string>& factorItems();

// The value of a factor list: kNoFactor without a selection, otherwise the
// selected item's text as a decimal integer. Throws Error for text that is no
// integer (the lists never hold such an item).
int factorValue(std::optional<std::string_view> selectedItem);

// "-3*pi", "-2*pi", "-Pi", "0" and "Pi", "2*PI", "3*Pi", in list order.
const std::vector<std::string>& lowerLimitItems();
const std::vector<std::string>& upperLimitItems();

// The value of the selected limit, by the item's position (the texts are for
// display only): -3 pi, -2 pi, -pi, 0 and pi, 2 pi, 3 pi, each the double
// nearest to the multiple of pi. An index outside the list gives NaN: the
// dialog never lets anybody read a limit without a selection.
double lowerLimitAt(int index);
double upperLimitAt(int index);

} // namespace sg
