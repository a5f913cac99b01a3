// SPDX-License-Identifier: MIT
#pragma once
// sinegraph-render --batch: many pictures in one call. parseBatch() reads a
// batch's text into its pictures, each line as a command line is read.
// runBatch() draws the pictures of a parsed batch on the machine's cores and
// writes each with the same replacement as a single save; a ReplacementGroup
// commits them, and decides which pictures are written again after a lack of
// space. It does the drawing and the threads, not the committing; and it
// takes the batch as checkBatchOutputs() accepted it: it never looks for two
// lines with one output.

#include "RenderOptions.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sg {

// One picture of a batch file and the number of its line, counted from 1.
struct BatchPicture {
    int line = 0;
    RenderOptions options;
};

// A line of a batch and what is wrong with it, or a picture that could not
// be written: its line in the batch and the error.
struct BatchFailure {
    int line = 0;
    std::string message;
};

// How many bad lines a refused batch names; the rest are counted.
inline constexpr std::size_t kBadLinesNamed = 10;

// The bad lines of a batch: the first kBadLinesNamed of them in the order of
// their lines, and how many there are in all, so that a batch of a million
// bad lines takes no memory for them.
struct BadLines {
    std::vector<BatchFailure> named;
    std::size_t count = 0;

    bool empty() const { return count == 0; }
    // Lines are added in their order.
    void add(int line, std::string message);
    // Both sets, as one, in the order of their lines.
    static BadLines merged(const BadLines& one, const BadLines& other);
    // One text a line: "line N: ..." for each named line, then "and M more
    // bad lines" for the rest.
    std::vector<std::string> report() const;
};

// The pictures of a batch's good lines, and its bad lines.
struct ParsedBatch {
    std::vector<BatchPicture> pictures;
    BadLines bad;
};

// Splits one line of a batch into its words. Blanks (spaces and tabs)
// separate words; double quotes hold a word, or part of one, with blanks;
// a backslash escapes a double quote or a backslash and nothing else.
Parsed<std::vector<std::string>> splitBatchLine(std::string_view line);

// A batch: each line is one picture, with the options and curves of a
// command line, except a line of blanks alone and a comment, a line whose
// first character after any blanks is #. Each needs its own --output;
// --points, --help, --version and --batch have no place in it. Every line
// is read, whatever is wrong with the ones before it.
ParsedBatch parseBatch(std::string_view text);

// Whether the batch's outputs are all different files, checked before a
// byte is written: the lines whose output is one file with an earlier
// line's (naming that line), or with standard output or standard error;
// none when all are different. One file is the same device and inode, or
// for a new name the same real folder and name, however the paths are spelt.
BadLines checkBatchOutputs(const std::vector<BatchPicture>& pictures);

// Called now and then with the pictures done so far and their number in all.
using BatchProgress = std::function<void(std::size_t done, std::size_t total)>;

// Draws and writes every picture; a picture that fails does not stop the
// others. Returns the failures in the order of their lines. threads 0 means
// as many as the machine has cores.
std::vector<BatchFailure> runBatch(const std::vector<BatchPicture>& pictures, const BatchProgress& progress = {},
    unsigned threads = 0);

} // namespace sg
