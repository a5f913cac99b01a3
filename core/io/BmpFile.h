// SPDX-License-Identifier: MIT
#pragma once
// The picture file's format: a raster encoded as an uncompressed 32-bit
// bottom-up BMP (14-byte file header, 40-byte information header, no colour
// table, rows of blue, green, red and an unused 0 byte), whatever the file's
// name says. Encoding only: writing the bytes to a file is FileReplacement's.

#include "plot/Raster.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sg {

inline constexpr int kBmpHeaderSize = 14 + 40;

// Throws Error when the picture is too large for the format's 32-bit sizes
// (more than 4 GiB of pixels), which no picture the program makes reaches.
std::vector<std::uint8_t> encodeBmp(const Raster& raster);

// The same bytes in pieces, for a writer that sends them on without holding
// the whole file: the size of the file (throwing as encodeBmp() does), its
// header, and the rows of the file from row first on, counted as the file
// stores them (row 0 is the raster's bottom row), each rowBytes() long.
std::uint64_t bmpFileSize(const Raster& raster);
void encodeBmpHeader(const Raster& raster, std::uint8_t (&header)[kBmpHeaderSize]);
inline std::size_t bmpRowBytes(const Raster& raster) { return static_cast<std::size_t>(raster.width()) * 4; }
void encodeBmpRows(const Raster& raster, int first, int count, std::uint8_t* out);
// Turns each of count pixels, in place, into its four bytes in the file, for
// a raster that is not needed after it is saved: the memory of a row then
// holds the file's row.
void encodeBmpPixelsInPlace(std::uint32_t* pixels, std::size_t count);

} // namespace sg
