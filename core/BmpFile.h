#pragma once
// The picture file: a raster encoded as an uncompressed 32-bit bottom-up BMP
// (14-byte file header, 40-byte information header, no colour table, rows of
// blue, green, red and an unused 0 byte), whatever the file's name says.
// encodeBmp() does no I/O. writeFileReplacing() puts bytes at a path so that
// the file is either wholly the new bytes or exactly what it was before.

#include "Raster.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sg {

inline constexpr int kBmpHeaderSize = 14 + 40;

std::vector<std::uint8_t> encodeBmp(const Raster& raster);

// "Cannot create file "<path>". <cause>", the cause being strerror(errnum)
// stripped of trailing spaces, line breaks and full stops.
std::string cannotCreateFileMessage(std::string_view path, int errnum);

// The message of a write that stopped part-way.
inline constexpr std::string_view kStreamWriteError = "Stream write error";

// Writes bytes to path, replacing any file of that name without asking.
// Throws Error with one of the two messages above on failure.
void writeFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes);

// encodeBmp() followed by writeFileReplacing().
void saveBmp(const Raster& raster, const std::string& path);

} // namespace sg
