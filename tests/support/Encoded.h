// SPDX-License-Identifier: MIT
#pragma once
// What tests and benchmarks compare files with: a whole BMP file in memory,
// and a whole save of bytes held in memory.

#include "io/BmpFile.h"
#include "io/ByteSink.h"
#include "io/FileReplacement.h"
#include "plot/Raster.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sg::testing {

// The whole BMP file of raster.
inline std::vector<std::uint8_t> bmpBytes(const Raster& raster)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(bmpFileSize(raster)));
    encodeBmp(raster, appendingTo(bytes));
    return bytes;
}

// Opens path, writes the bytes and commits them.
inline void writeFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    FileReplacement file(path, bytes.size());
    file.write(bytes.data(), bytes.size());
    file.commit();
}

} // namespace sg::testing
