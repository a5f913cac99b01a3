// SPDX-License-Identifier: MIT
#include "Completion.h"

#include "KnownValues.h"

#include <gtest/gtest.h>

namespace {

class CompletionRule : public ::testing::TestWithParam<sg::known::Edit> {};

TEST_P(CompletionRule, SelectsTheFirstItemBeginningWithTheText)
{
    const sg::known::Edit& c = GetParam();
    const sg::Completion completion = sg::completeEdit(sg::known::itemsOf(c.list), c.text, c.edit);
    EXPECT_EQ(completion.index, c.index);
    EXPECT_EQ(completion.text, c.shown);
    // With a negative index the selection's start is left unchecked; its length must match either
    // way.
    if (c.index >= 0) {
        EXPECT_EQ(completion.selectionStart, c.selectionStart);
    }
    EXPECT_EQ(completion.selectionLength, c.selectionLength);
}

INSTANTIATE_TEST_SUITE_P(Table, CompletionRule, ::testing::ValuesIn(sg::known::edits()));

} // namespace
