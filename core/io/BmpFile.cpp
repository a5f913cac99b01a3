// SPDX-License-Identifier: MIT
#include "io/BmpFile.h"

#include "Error.h"

#include <cerrno>
#include <cstring>
#include <limits>

namespace sg {

namespace {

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

void putI32(std::uint8_t*& out, std::int32_t value)
{
    putU32(out, static_cast<std::uint32_t>(value));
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

} // namespace

std::uint64_t bmpFileSize(const Raster& raster)
{
    // 32-bit rows need no padding to 4 bytes.
    const std::uint64_t pixelBytes = static_cast<std::uint64_t>(raster.width()) * 4 * static_cast<std::uint64_t>(raster.height());
    if (pixelBytes > std::numeric_limits<std::uint32_t>::max() - kBmpHeaderSize)
        throw Error(std::strerror(EFBIG));
    return kBmpHeaderSize + pixelBytes;
}

void encodeBmpHeader(const Raster& raster, std::uint8_t (&header)[kBmpHeaderSize])
{
    const std::uint64_t fileSize = bmpFileSize(raster);
    std::uint8_t* out = header;
    *out++ = 'B';
    *out++ = 'M';
    putU32(out, static_cast<std::uint32_t>(fileSize)); // file size
    putU16(out, 0);                                    // reserved
    putU16(out, 0);                                    // reserved
    putU32(out, kBmpHeaderSize);                       // offset of the pixel data

    putU32(out, 40);                                   // information header size
    putI32(out, raster.width());                       // width
    putI32(out, raster.height());                      // positive: rows stored bottom-up
    putU16(out, 1);                                    // planes
    putU16(out, 32);                                   // bits per pixel
    putU32(out, 0);                                    // compression: none
    putU32(out, static_cast<std::uint32_t>(fileSize - kBmpHeaderSize)); // size of the pixel data
    putI32(out, 0);                                    // horizontal resolution
    putI32(out, 0);                                    // vertical resolution
    putU32(out, 0);                                    // colours used: none above 8 bits per pixel
    putU32(out, 0);                                    // important colours
}

void encodeBmpRows(const Raster& raster, int first, int count, std::uint8_t* out)
{
    // The raster itself is only read.
    const auto width = static_cast<std::size_t>(raster.width());
    for (int fileRow = first; fileRow < first + count; ++fileRow) {
        const std::uint32_t* row = raster.data() + static_cast<std::size_t>(raster.height() - 1 - fileRow) * width;
        for (std::size_t x = 0; x < width; ++x, out += 4) {
            const std::uint32_t word = fileWord(row[x]);
            std::memcpy(out, &word, sizeof word);
        }
    }
}

void encodeBmpPixelsInPlace(std::uint32_t* pixels, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] = fileWord(pixels[i]);
}

std::vector<std::uint8_t> encodeBmp(const Raster& raster)
{
    // Sized once and filled in place: a push_back a byte costs more than
    // everything else in a save.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(bmpFileSize(raster)));
    std::uint8_t header[kBmpHeaderSize];
    encodeBmpHeader(raster, header);
    std::memcpy(out.data(), header, kBmpHeaderSize);
    encodeBmpRows(raster, 0, raster.height(), out.data() + kBmpHeaderSize);
    return out;
}

} // namespace sg
