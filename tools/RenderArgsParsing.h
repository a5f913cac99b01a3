// SPDX-License-Identifier: MIT
#pragma once
// The reader of one picture's arguments, for parseRenderArgs() and the lines
// of a batch (parseBatch()) alone; other callers take parseRenderArgs().

#include "RenderOptions.h"

#include <string>
#include <vector>

namespace sg {

// A command line or, with inBatch, the words of a line of a batch, where a
// picture file is all there is to do and each line names its own.
ParsedRenderArgs parsePictureArgs(const std::vector<std::string>& args, bool inBatch);

} // namespace sg
