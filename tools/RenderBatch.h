// SPDX-License-Identifier: MIT
#pragma once
// sinegraph-render --batch: many pictures in one call. runBatch() draws the
// pictures of a parsed batch on the machine's cores and writes each with the
// same replacement as a single save; a ReplacementGroup commits them, and
// decides which pictures are written again after a lack of space. It does
// the drawing and the threads, not the committing; and it takes the batch
// as checkBatchOutputs() accepted it: it never looks for two lines with one
// output.

#include "RenderCommand.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace sg {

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
