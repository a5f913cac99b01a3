// SPDX-License-Identifier: MIT
#include "io/BmpFile.h"

#include "Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace sg {

namespace {

// Large enough that a sink's calls cost nothing beside the encoding, small
// enough to stay in the processor's cache while it is written.
constexpr std::size_t kChunkBytes = 64 * 1024;

void putU16(std::uint8_t*& out, std::uint32_t value)
{
    *out++ = static_cast<std::uint8_t>(value);
    *out++ = static_cast<std::uint8_t>(value >> 8);
}

void putU32(std::uint8_t*& out, std::uint32_t value)
{
    putU16(out, value & 0xffffu);
    putU16(out, value >> 16);
}

// A pixel 0xffRRGGBB as the file's blue, green, red and unused 0: a word
// whose bytes in this machine's memory are those four, so that one store
// writes them and the compiler can widen the loop. On a little-endian
// machine that is the pixel with its top byte cleared; on a big-endian one,
// the same reversed. (Four single-byte stores cost 2.8 times as much.)
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ || __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__,
    "a word's bytes are in one order or the other");
std::uint32_t fileWord(std::uint32_t pixel)
{
    const std::uint32_t blueGreenRed = pixel & 0x00ffffffu;
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap32(blueGreenRed);
#else
    return blueGreenRed;
#endif
}

void encodeHeader(const Raster& raster, std::uint8_t (&header)[kBmpHeaderSize])
{
    const std::uint64_t fileSize = bmpFileSize(raster);
    std::uint8_t* out = header;
    *out++ = 'B';
    *out++ = 'M';
    // clang-format off
    putU32(out, static_cast<std::uint32_t>(fileSize)); // file size
    putU32(out, 0);                                    // reserved
    putU32(out, kBmpHeaderSize);                       // offset of the pixel data

    putU32(out, 40);                                   // information header size
    putU32(out, static_cast<std::uint32_t>(raster.width()));
    putU32(out, static_cast<std::uint32_t>(raster.height())); // positive: rows stored bottom-up
    putU16(out, 1);                                    // planes
    putU16(out, 32);                                   // bits per pixel
    putU32(out, 0);                                    // compression: none
    putU32(out, static_cast<std::uint32_t>(fileSize - kBmpHeaderSize)); // size of the pixel data
    putU32(out, 0);                                    // horizontal resolution
    putU32(out, 0);                                    // vertical resolution
    putU32(out, 0);                                    // colours used: none above 8 bits per pixel
    putU32(out, 0);                                    // important colours
    // clang-format on
}

} // namespace

std::uint64_t bmpFileSize(const Raster& raster)
{
    // 32-bit rows need no padding to 4 bytes.
    const std::uint64_t pixelBytes = static_cast<std::uint64_t>(raster.width()) * 4 * static_cast<std::uint64_t>(raster.height());
    if (pixelBytes > std::numeric_limits<std::uint32_t>::max() - kBmpHeaderSize)
        throw Error(std::strerror(EFBIG));
    return kBmpHeaderSize + pixelBytes;
}

void encodeBmp(const Raster& raster, const ByteSink& sink)
{
    std::uint8_t header[kBmpHeaderSize];
    encodeHeader(raster, header);
    const auto width = static_cast<std::size_t>(raster.width());
    const auto height = static_cast<std::size_t>(raster.height());
    const std::size_t rowBytes = width * 4;
    if (rowBytes == 0 || height == 0) {
        const ByteSpan span { header, sizeof header };
        sink(&span, 1);
        return;
    }
    // The header shares the first chunk with the first rows; a chunk holds
    // at least one row, however wide.
    const std::size_t chunkRows = std::min(height, std::max<std::size_t>(1, (kChunkBytes - kBmpHeaderSize) / rowBytes));
    std::vector<std::uint8_t> chunk(kBmpHeaderSize + chunkRows * rowBytes);
    std::memcpy(chunk.data(), header, kBmpHeaderSize);
    std::size_t offset = kBmpHeaderSize;
    for (std::size_t fileRow = 0; fileRow < height;) {
        const std::size_t count = std::min(chunkRows, height - fileRow);
        std::uint8_t* out = chunk.data() + offset;
        for (const std::size_t end = fileRow + count; fileRow < end; ++fileRow) {
            // File row 0 is the raster's bottom row.
            const std::uint32_t* row = raster.data() + (height - 1 - fileRow) * width;
            for (std::size_t x = 0; x < width; ++x, out += 4) {
                const std::uint32_t word = fileWord(row[x]);
                std::memcpy(out, &word, sizeof word);
            }
        }
        const ByteSpan span { chunk.data(), offset + count * rowBytes };
        sink(&span, 1);
        offset = 0;
    }
}

void encodeSpentBmp(Raster& raster, const ByteSink& sink)
{
    std::uint8_t header[kBmpHeaderSize];
    encodeHeader(raster, header);
    const auto width = static_cast<std::size_t>(raster.width());
    const auto height = static_cast<std::size_t>(raster.height());
    std::uint32_t* pixels = raster.data();
    for (std::size_t i = 0; i < width * height; ++i)
        pixels[i] = fileWord(pixels[i]);

    std::vector<ByteSpan> spans;
    spans.reserve(1 + height);
    spans.push_back({ header, sizeof header });
    for (std::size_t y = height; y-- > 0;)
        spans.push_back({ pixels + y * width, width * 4 });
    sink(spans.data(), spans.size());
}

} // namespace sg
