// SPDX-License-Identifier: MIT
#include "GraphParams.h"

#include "Error.h"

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

TEST(GraphParams, FactorItemsRunFromMinus3To3)
{
    EXPECT_EQ(sg::factorItems(), (std::vector<std::string> { "-3", "-2", "-1", "0", "1", "2", "3" }));
}

TEST(GraphParams, FactorValueIsTheSelectedItemsNumber)
{
    EXPECT_EQ(sg::factorValue(std::nullopt), -4);
    const std::vector<std::string>& items = sg::factorItems();
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(sg::factorValue(items[i]), static_cast<int>(i) - 3) << items[i];
    EXPECT_THROW(sg::factorValue(std::string_view("x")), sg::Error);
    EXPECT_THROW(sg::factorValue(std::string_view("")), sg::Error);
}

TEST(GraphParams, LimitItemTexts)
{
    EXPECT_EQ(sg::lowerLimitItems(), (std::vector<std::string> { "-3*pi", "-2*pi", "-Pi", "0" }));
    EXPECT_EQ(sg::upperLimitItems(), (std::vector<std::string> { "Pi", "2*PI", "3*Pi" }));
}

TEST(GraphParams, LimitValuesAreTheNearestDoublesToTheMultiplesOfPi)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bitsOf(sg::lowerLimitAt(i)), kLowerLimitBits[i]) << "lower " << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bitsOf(sg::upperLimitAt(i)), kUpperLimitBits[i]) << "upper " << i;
}

TEST(GraphParams, LimitOutsideTheListIsNaN)
{
    for (int index : { INT_MIN, -1, 4, INT_MAX })
        EXPECT_TRUE(std::isnan(sg::lowerLimitAt(index))) << index;
    for (int index : { INT_MIN, -1, 3, INT_MAX })
        EXPECT_TRUE(std::isnan(sg::upperLimitAt(index))) << index;
}

class GraphParamsCompletion : public ::testing::TestWithParam<sg::known::Edit> { };

TEST_P(GraphParamsCompletion, SelectsTheFirstItemBeginningWithTheText)
{
    const sg::known::Edit& c = GetParam();
    const sg::Completion completion = sg::completeEdit(sg::known::itemsOf(c.list), c.text, c.edit);
    EXPECT_EQ(completion.index, c.index);
    EXPECT_EQ(completion.text, c.shown);
    if (c.index >= 0) {
        EXPECT_EQ(completion.selectionStart, c.selectionStart);
    }
    EXPECT_EQ(completion.selectionLength, c.selectionLength);
}

INSTANTIATE_TEST_SUITE_P(Table, GraphParamsCompletion, ::testing::ValuesIn(sg::known::edits()));

} // namespace
