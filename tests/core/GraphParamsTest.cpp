// SPDX-License-Identifier: MIT
#include "GraphParams.h"

#include "Error.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using sg::TextEdit;

std::uint64_t bitsOf(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(GraphParams, FactorItemsRunFromMinus3To3)
{
    EXPECT_EQ(sg::factorItems(), (std::vector<std::string> { "-3", "-2", "-1", "0", "1", "2", "3" }));
}

TEST(GraphParams, FactorValueIsTheSelectedItemsNumber)
{
    EXPECT_EQ(sg::factorValue(std::nullopt), -4);
    EXPECT_EQ(sg::kNoFactor, -4);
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

TEST(GraphParams, LimitValuesHaveTheDocumentedBits)
{
    const std::uint64_t lower[] = { 0xC022D97C7F3321D2u, 0xC01921FB54442D18u, 0xC00921FB54442D18u, 0x0000000000000000u };
    const std::uint64_t upper[] = { 0x400921FB54442D18u, 0x401921FB54442D18u, 0x4022D97C7F3321D2u };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bitsOf(sg::lowerLimitAt(i)), lower[i]) << "lower " << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bitsOf(sg::upperLimitAt(i)), upper[i]) << "upper " << i;
}

TEST(GraphParams, LimitOutsideTheListIsNaN)
{
    for (int index : { INT_MIN, -1, 4, INT_MAX })
        EXPECT_TRUE(std::isnan(sg::lowerLimitAt(index))) << index;
    for (int index : { INT_MIN, -1, 3, INT_MAX })
        EXPECT_TRUE(std::isnan(sg::upperLimitAt(index))) << index;
}

enum class List { Factor, Lower, Upper };

struct EditCase {
    List list;
    std::string text;
    TextEdit edit;
    int index;
    std::string shown;
    int selectionStart; // checked only when an item is selected
    int selectionLength;
};

void PrintTo(const EditCase& c, std::ostream* out)
{
    *out << "list " << static_cast<int>(c.list) << ", text \"" << c.text << "\""
         << (c.edit == TextEdit::Deleted ? " deleted" : " typed");
}

const std::vector<std::string>& itemsOf(List list)
{
    switch (list) {
    case List::Factor:
        return sg::factorItems();
    case List::Lower:
        return sg::lowerLimitItems();
    case List::Upper:
        break;
    }
    return sg::upperLimitItems();
}

class GraphParamsCompletion : public ::testing::TestWithParam<EditCase> { };

TEST_P(GraphParamsCompletion, SelectsTheFirstItemBeginningWithTheText)
{
    const EditCase& c = GetParam();
    const sg::Completion completion = sg::completeEdit(itemsOf(c.list), c.text, c.edit);
    EXPECT_EQ(completion.index, c.index);
    EXPECT_EQ(completion.text, c.shown);
    if (c.index >= 0) {
        EXPECT_EQ(completion.selectionStart, c.selectionStart);
    }
    EXPECT_EQ(completion.selectionLength, c.selectionLength);
}

constexpr TextEdit kTyped = TextEdit::Typed;
constexpr TextEdit kDeleted = TextEdit::Deleted;

INSTANTIATE_TEST_SUITE_P(Table, GraphParamsCompletion,
    ::testing::Values(
        // A and B: the typed text completes to the first item it begins.
        EditCase { List::Factor, "-", kTyped, 0, "-3", 1, 1 },
        EditCase { List::Factor, "-1", kTyped, 2, "-1", 2, 0 },
        EditCase { List::Factor, "0", kTyped, 3, "0", 1, 0 },
        EditCase { List::Factor, "3", kTyped, 6, "3", 1, 0 },
        EditCase { List::Factor, "x", kTyped, -1, "x", 0, 0 },
        EditCase { List::Factor, "-4", kTyped, -1, "-4", 0, 0 },
        EditCase { List::Factor, "-31", kTyped, -1, "-31", 0, 0 },
        EditCase { List::Factor, "", kTyped, -1, "", 0, 0 },
        EditCase { List::Factor, "-3", kDeleted, -1, "-3", 0, 0 },
        EditCase { List::Factor, "", kDeleted, -1, "", 0, 0 },
        // Horni mez: letter case is ignored and the item's own text is shown.
        EditCase { List::Upper, "p", kTyped, 0, "Pi", 1, 1 },
        EditCase { List::Upper, "PI", kTyped, 0, "Pi", 2, 0 },
        EditCase { List::Upper, "2", kTyped, 1, "2*PI", 1, 3 },
        EditCase { List::Upper, "2*p", kTyped, 1, "2*PI", 3, 1 },
        EditCase { List::Upper, "3", kTyped, 2, "3*Pi", 1, 3 },
        EditCase { List::Upper, "3*PI", kTyped, 2, "3*Pi", 4, 0 },
        EditCase { List::Upper, "Pi ", kTyped, -1, "Pi ", 0, 0 },
        EditCase { List::Upper, "1", kTyped, -1, "1", 0, 0 },
        EditCase { List::Upper, "Pi", kDeleted, -1, "Pi", 0, 0 },
        // Dolni mez: "-" begins "-3*pi" first; "-p" only "-Pi".
        EditCase { List::Lower, "-", kTyped, 0, "-3*pi", 1, 4 },
        EditCase { List::Lower, "-p", kTyped, 2, "-Pi", 2, 1 },
        EditCase { List::Lower, "-2", kTyped, 1, "-2*pi", 2, 3 },
        EditCase { List::Lower, "-3*P", kTyped, 0, "-3*pi", 4, 1 },
        EditCase { List::Lower, "0", kTyped, 3, "0", 1, 0 },
        EditCase { List::Lower, "-1", kTyped, -1, "-1", 0, 0 },
        EditCase { List::Lower, "-2*pi", kDeleted, -1, "-2*pi", 0, 0 }));

} // namespace
