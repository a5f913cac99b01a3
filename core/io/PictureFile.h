// SPDX-License-Identifier: MIT
#pragma once
// Saving the picture: the raster encoded as a BMP and written at a path with
// a FileReplacement, replacing any file there without asking.

#include "plot/Raster.h"

#include <string>

namespace sg {

// Throws Error as FileReplacement does; messages name the file as shownAs,
// or as path when shownAs is empty. The raster is only read.
void saveBmp(const Raster& raster, const std::string& path, std::string shownAs = {});

} // namespace sg
