// SPDX-License-Identifier: MIT
#include "ErrorText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Feeds tables of input and expected output through sg::messageBoxText and sg::applicationTitle,
// one suite for each, sharing a row type that is printed by its input.
struct TextCase {
    std::string in;
    std::string out;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in TextCase's namespace;
// without it a failing row would print as raw bytes.
void PrintTo(const TextCase& c, std::ostream* out) { *out << '"' << c.in << '"'; }

class ErrorTextMessageBox : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorTextMessageBox, AppendsAFullStopAfterACodeAboveIt)
{
    EXPECT_EQ(sg::messageBoxText(GetParam().in), GetParam().out);
}

// Only the last character decides: "x." gains nothing, as '.' is not above itself, and an empty
// text stays empty.
INSTANTIATE_TEST_SUITE_P(Table, ErrorTextMessageBox,
    ::testing::Values(
        TextCase { "Floating point division by zero", "Floating point division by zero." },
        TextCase { "Stream write error", "Stream write error." },
        TextCase { "x", "x." },
        TextCase { "x.", "x." },
        TextCase { "", "" },
        // '!' (0x21) and '-' (0x2D) lie below '.' (0x2E); '/' and '0' above it.
        TextCase { "x!", "x!" },
        TextCase { "x-", "x-" },
        TextCase { "x ", "x " },
        TextCase { "x/", "x/." },
        TextCase { "x0", "x0." },
        TextCase { "x\"", "x\"" },
        // A byte above 0x7F is a code above '.', not a negative char.
        TextCase { "caf\xc3\xa9", "caf\xc3\xa9." }));

class ErrorTextTitle : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorTextTitle, IsTheFileNameUpToItsFirstDotWithLaterLettersLower)
{
    EXPECT_EQ(sg::applicationTitle(GetParam().in), GetParam().out);
}

// The folder is dropped before the first dot is sought, so "/opt/my.app/Run" gives "Run". The
// first letter keeps its case: "SINEGRAPH" becomes "Sinegraph", but "sinegraph" is not
// capitalised.
INSTANTIATE_TEST_SUITE_P(Table, ErrorTextTitle,
    ::testing::Values(
        TextCase { "/usr/bin/sinegraph", "sinegraph" },
        TextCase { "SINEGRAPH", "Sinegraph" },
        TextCase { "/usr/bin/SineGraph.bin", "Sinegraph" },
        TextCase { "a.b.c", "a" },
        TextCase { "/x/Project1.exe", "Project1" },
        TextCase { "/x/PROJECT1.EXE", "Project1" },
        TextCase { "/opt/my.app/Run", "Run" },
        TextCase { "./sinegraph", "sinegraph" },
        TextCase { ".hidden", "" },
        TextCase { "", "" }));

} // namespace
