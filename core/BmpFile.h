// SPDX-License-Identifier: MIT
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

// Throws Error when the picture is too large for the format's 32-bit sizes
// (more than 4 GiB of pixels), which no picture the program makes reaches.
std::vector<std::uint8_t> encodeBmp(const Raster& raster);

// "Cannot create file "<path>". <cause>", the cause being strerror(errnum)
// stripped of trailing spaces, line breaks and full stops.
std::string cannotCreateFileMessage(std::string_view path, int errnum);

// The message of a write that stopped part-way.
inline constexpr std::string_view kStreamWriteError = "Stream write error";

// Writes bytes to path, replacing any file of that name without asking.
//
// A regular file is never written in place: the bytes go to a new temporary
// file in the same folder, are flushed to disk and then renamed over the
// target, so a failure leaves the previous file (or no file) exactly as it
// was and removes the temporary file. A replaced file keeps its mode, its
// group where the user may set it, and, for root, its owner; a new file gets
// the umask's permissions. A symbolic link is followed and stays a link. A
// target that exists and is neither a regular file nor a folder (a device, a
// FIFO) is opened and written in place.
//
// Throws Error with "Cannot create file ..." when the file cannot be made or
// opened (including a target the user may not write, a folder, an empty path
// or a name ending in "/"), and with kStreamWriteError when writing or
// flushing stops part-way.
void writeFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes);

// encodeBmp() followed by writeFileReplacing().
void saveBmp(const Raster& raster, const std::string& path);

} // namespace sg
