#pragma once
// The picture file's format: a raster encoded as an uncompressed 32-bit
// bottom-up BMP (14-byte file header, 40-byte information header, no colour
// table, rows of blue, green, red and an unused 0 byte), whatever the file's
// name says. Encoding only: writing the bytes to a file is FileReplacement's.

#include "Raster.h"

#include <cstdint>
#include <vector>

namespace sg {

inline constexpr int kBmpHeaderSize = 14 + 40;

// Throws Error when the picture is too large for the format's 32-bit sizes
// (more than 4 GiB of pixels), which no picture the program makes reaches.
std::vector<std::uint8_t> encodeBmp(const Raster& raster);

} // namespace sg
