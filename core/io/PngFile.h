// SPDX-License-Identifier: MIT
#pragma once
// The picture as a PNG file, encoded with libpng. A raster of black and white
// alone (each pixel's colour 0x000000 or 0xffffff, as every picture the
// program draws) becomes a 1-bit greyscale image, 1 for white; any other
// raster an 8-bit RGB one. Either way the colours read back are the BMP's,
// pixel for pixel.
//
// The bytes depend on the pixels alone: no time stamp, no text, no gamma or
// resolution chunk, and fixed compression settings (kPngCompressionLevel,
// the default strategy, a 32 KiB window, fixed filters), so every run on
// every machine with the same zlib writes the same file.
//
// Encoding only, as BmpFile.h: writing the bytes is FileReplacement's. A PNG's
// size is known only once it is encoded, and it is small, so callers encode
// into memory and then open the file for that many bytes.

#include "io/ByteSink.h"
#include "plot/Raster.h"

#include <cstdint>
#include <vector>

namespace sg {

// zlib's level 4. Rows that are mostly white are long runs of one byte, on
// which the longer searches of the higher levels cost many times the rest
// of the save: level 6 took 0.64 ms for the designed picture with two
// curves and 2.7 KB, level 9 7.6 ms and 2.4 KB, level 4 0.29 ms and 3.5 KB.
inline constexpr int kPngCompressionLevel = 4;

// Feeds the PNG's bytes to sink. Throws Error when the raster has no pixel
// (a PNG has at least one) or libpng fails, and whatever the sink throws,
// after libpng's state is freed.
void encodePng(const Raster& raster, const ByteSink& sink);

// The whole file.
std::vector<std::uint8_t> encodePng(const Raster& raster);

} // namespace sg
