// SPDX-License-Identifier: MIT
#pragma once
// The picture file's format: a raster encoded as an uncompressed 32-bit
// bottom-up BMP (14-byte file header, 40-byte information header, no colour
// table, rows of blue, green, red and an unused 0 byte), whatever the file's
// name says. The bytes go to a sink: writing them to a file is
// FileReplacement's.

#include "io/ByteSink.h"
#include "plot/Raster.h"

#include <cstdint>

namespace sg {

inline constexpr int kBmpHeaderSize = 14 + 40;

// The size of the file. Throws Error when the picture is too large for the
// format's 32-bit sizes (more than 4 GiB of pixels), which no picture the
// program makes reaches.
std::uint64_t bmpFileSize(const Raster& raster);

// Feeds the file's bytes to sink. The rows are encoded a few at a time into
// one small buffer, so the encoding never holds a second copy of the
// picture, and the raster is only read. Throws as bmpFileSize() does, and
// whatever the sink throws.
void encodeBmp(const Raster& raster, const ByteSink& sink);

// The same bytes from a raster that is not needed afterwards (a picture made
// only to be saved): its pixels are turned into the file's in place (the
// fourth byte of each set to 0) and fed straight from it in one call, the
// header and then the rows bottom-up, so nothing is copied. The raster is
// fit afterwards only to be painted over whole.
void encodeSpentBmp(Raster& raster, const ByteSink& sink);

} // namespace sg
