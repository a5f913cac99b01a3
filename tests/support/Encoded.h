// SPDX-License-Identifier: MIT
#pragma once
// The memory sink of the encoders, and a whole save of bytes held in memory:
// what tests and benchmarks compare files with.

#include "io/BmpFile.h"
#include "io/FileReplacement.h"
#include "io/SystemCalls.h"
#include "plot/Raster.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sg::testing {

inline ByteSink appendingTo(std::vector<std::uint8_t>& bytes)
{
    return [&bytes](const ByteSpan* spans, std::size_t count) {
        for (const ByteSpan* span = spans; span != spans + count; ++span) {
            const auto* data = static_cast<const std::uint8_t*>(span->data);
            bytes.insert(bytes.end(), data, data + span->size);
        }
    };
}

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
