// SPDX-License-Identifier: MIT
#include "plot/GraphParams.h"

#include "Bits.h"
#include "KnownValues.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using sg::known::kLowerLimitBits;
using sg::known::kUpperLimitBits;
using sg::testing::bitsOf;

TEST(GraphParams, FactorItemsAreMinus3To3AndReadByTheirPosition)
{
    // The rule "position minus 3" holds one step before the list too: -1 gives -4. The loop at the
    // end shows that -2 no longer follows it.
    EXPECT_EQ(sg::factorAt(-1), -4);
    const std::vector<std::string>& items = sg::factorItems();
    ASSERT_EQ(items.size(), 7u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Position 0 reads as -3, position 3 as 0 and position 6 as 3.
        const int value = static_cast<int>(i) - 3;
        EXPECT_EQ(items[i], std::to_string(value)) << "item " << i;
        EXPECT_EQ(sg::factorAt(static_cast<int>(i)), value) << items[i];
    }
    // 7 is the first index past the list. Taking 3 from INT_MIN would overflow, so the range has
    // to be settled before the subtraction.
    for (int index : { INT_MIN, -2, 7, INT_MAX })
        EXPECT_EQ(sg::factorAt(index), sg::kNoFactor) << index;
}

TEST(GraphParams, EachLimitItemGivesTheNearestDoubleToTheMultipleOfPiItNames)
{
    // The texts as the dialog shows them, letter case and all.
    const std::vector<std::string> lower { "-3*pi", "-2*pi", "-Pi", "0" };
    const std::vector<std::string> upper { "Pi", "2*PI", "3*Pi" };
    ASSERT_EQ(sg::lowerLimitItems(), lower);
    ASSERT_EQ(sg::upperLimitItems(), upper);
    // Bit patterns are compared because == would accept -0.0 for the item "0".
    for (std::size_t i = 0; i < lower.size(); ++i)
        EXPECT_EQ(bitsOf(sg::lowerLimitAt(static_cast<int>(i))), kLowerLimitBits[i]) << lower[i];
    for (std::size_t i = 0; i < upper.size(); ++i)
        EXPECT_EQ(bitsOf(sg::upperLimitAt(static_cast<int>(i))), kUpperLimitBits[i]) << upper[i];
}

TEST(GraphParams, LimitOutsideTheListIsNaN)
{
    // The lists differ in length, so 4 is the first bad index here and 3 below. NaN equals
    // nothing, hence isnan.
    for (int index : { INT_MIN, -1, 4, INT_MAX })
        EXPECT_TRUE(std::isnan(sg::lowerLimitAt(index))) << index;
    for (int index : { INT_MIN, -1, 3, INT_MAX })
        EXPECT_TRUE(std::isnan(sg::upperLimitAt(index))) << index;
}

} // namespace
