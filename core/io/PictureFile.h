// SPDX-License-Identifier: MIT
#pragma once
// Saving the picture: the raster encoded as a BMP and written at a path with
// a FileReplacement, replacing any file there without asking.

#include "plot/Raster.h"

#include <string>

namespace sg {

class FileReplacement;

// Throws Error as FileReplacement does; messages name the file as shownAs,
// or as path when shownAs is empty.
void saveBmp(const Raster& raster, const std::string& path, std::string shownAs = {});

// Writes the raster's BMP bytes to file, opened for bmpFileSize(raster)
// bytes, without committing them. The rows are encoded a few at a time into
// one small buffer, so a save never holds a second copy of the picture, and
// the raster is only read.
void writeBmp(const Raster& raster, FileReplacement& file);

// The same bytes from a raster that is not needed afterwards (a picture made
// only to be saved): its pixels are turned into the file's in place (the
// fourth byte of each set to 0) and written straight from it, the header and
// the rows bottom-up in as few writes as the system allows, so nothing is
// copied. The raster is fit afterwards only to be painted over whole.
void writeBmpFromSpentRaster(Raster& raster, FileReplacement& file);

} // namespace sg
