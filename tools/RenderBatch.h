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

// Either every picture of a batch or, when any line is bad, what is wrong
// with the first bad line: "line N: ...".
using ParsedBatch = Parsed<std::vector<BatchPicture>>;

// Splits one line of a batch into its words. Blanks (spaces and tabs)
// separate words; double quotes hold a word, or part of one, with blanks;
// a backslash escapes a double quote or a backslash and nothing else.
Parsed<std::vector<std::string>> splitBatchLine(std::string_view line);

// A batch: each non-empty line is one picture, with the options and curves
// of a command line. Each needs its own --output; --points, --help and
// --batch have no place in it.
ParsedBatch parseBatch(std::string_view text);

// A picture that could not be written: its line in the batch and the error.
struct BatchFailure {
    int line = 0;
    std::string message;
};

// Whether the batch's outputs are all different files, checked before a
// byte is written: "" or, for the first line whose output is one file with
// an earlier line's, or with standard output or standard error, "line N:
// ..." naming both lines. One file is the same device and inode, or for a
// new name the same real folder and name, however the paths are spelt.
std::string checkBatchOutputs(const std::vector<BatchPicture>& pictures);

// Called now and then with the pictures done so far and their number in all.
using BatchProgress = std::function<void(std::size_t done, std::size_t total)>;

// Draws and writes every picture; a picture that fails does not stop the
// others. Returns the failures in the order of their lines. threads 0 means
// as many as the machine has cores.
std::vector<BatchFailure> runBatch(const std::vector<BatchPicture>& pictures, const BatchProgress& progress = {},
    unsigned threads = 0);

} // namespace sg
