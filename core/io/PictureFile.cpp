// SPDX-License-Identifier: MIT
#include "io/PictureFile.h"

#include "io/BmpFile.h"
#include "io/FileReplacement.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace sg {

namespace {

// Large enough that the system calls cost nothing beside the copying, small
// enough to stay in the processor's cache while it is written.
constexpr std::size_t kChunkBytes = 64 * 1024;

} // namespace

void writeBmp(const Raster& raster, FileReplacement& file)
{
    const std::size_t rowBytes = bmpRowBytes(raster);
    std::uint8_t header[kBmpHeaderSize];
    encodeBmpHeader(raster, header);
    if (raster.height() == 0 || rowBytes == 0) {
        file.write(header, sizeof header);
        return;
    }

    // The header shares the first chunk with the first rows; a chunk holds
    // at least one row, however wide.
    const std::size_t rowsPerChunk = std::max<std::size_t>(1, (kChunkBytes - kBmpHeaderSize) / rowBytes);
    const std::size_t chunkRows = std::min<std::size_t>(rowsPerChunk, static_cast<std::size_t>(raster.height()));
    std::vector<std::uint8_t> chunk(kBmpHeaderSize + chunkRows * rowBytes);
    std::memcpy(chunk.data(), header, kBmpHeaderSize);
    std::size_t offset = kBmpHeaderSize;
    for (int row = 0; row < raster.height();) {
        const int count = static_cast<int>(std::min<std::size_t>(chunkRows, static_cast<std::size_t>(raster.height() - row)));
        encodeBmpRows(raster, row, count, chunk.data() + offset);
        file.write(chunk.data(), offset + static_cast<std::size_t>(count) * rowBytes);
        row += count;
        offset = 0;
    }
}

void writeBmpFromSpentRaster(Raster& raster, FileReplacement& file)
{
    std::uint8_t header[kBmpHeaderSize];
    encodeBmpHeader(raster, header);
    const std::size_t width = static_cast<std::size_t>(raster.width());
    std::uint32_t* pixels = raster.data();
    const std::size_t count = width * static_cast<std::size_t>(raster.height());
    encodeBmpPixelsInPlace(pixels, count);

    std::vector<ByteSpan> spans;
    spans.reserve(1 + static_cast<std::size_t>(raster.height()));
    spans.push_back({ header, sizeof header });
    for (int y = raster.height() - 1; y >= 0; --y)
        spans.push_back({ pixels + static_cast<std::size_t>(y) * width, bmpRowBytes(raster) });
    file.write(spans);
}

void saveBmp(const Raster& raster, const std::string& path, std::string shownAs)
{
    FileReplacement file(path, bmpFileSize(raster), std::move(shownAs));
    writeBmp(raster, file);
    file.commit();
}

} // namespace sg
