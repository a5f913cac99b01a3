#include "BmpFile.h"

#include "Error.h"

#include <cerrno>
#include <cstring>
#include <limits>

namespace sg {

namespace {

void putU16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    putU16(out, value & 0xffffu);
    putU16(out, value >> 16);
}

void putI32(std::vector<std::uint8_t>& out, std::int32_t value)
{
    putU32(out, static_cast<std::uint32_t>(value));
}

} // namespace

std::vector<std::uint8_t> encodeBmp(const Raster& raster)
{
    const auto width = static_cast<std::uint64_t>(raster.width());
    const auto height = static_cast<std::uint64_t>(raster.height());
    const std::uint64_t rowBytes = width * 4; // 32-bit rows need no padding to 4 bytes
    const std::uint64_t pixelBytes = rowBytes * height;
    if (pixelBytes > std::numeric_limits<std::uint32_t>::max() - kBmpHeaderSize)
        throw Error(std::strerror(EFBIG));

    std::vector<std::uint8_t> out;
    out.reserve(kBmpHeaderSize + static_cast<std::size_t>(pixelBytes));
    out.push_back('B');
    out.push_back('M');
    putU32(out, static_cast<std::uint32_t>(kBmpHeaderSize + pixelBytes)); // file size
    putU16(out, 0);                                                       // reserved
    putU16(out, 0);                                                       // reserved
    putU32(out, kBmpHeaderSize);                                          // offset of the pixel data

    putU32(out, 40);                                // information header size
    putI32(out, raster.width());                    // width
    putI32(out, raster.height());                   // positive: rows stored bottom-up
    putU16(out, 1);                                 // planes
    putU16(out, 32);                                // bits per pixel
    putU32(out, 0);                                 // compression: none
    putU32(out, static_cast<std::uint32_t>(pixelBytes)); // size of the pixel data
    putI32(out, 0);                                 // horizontal resolution
    putI32(out, 0);                                 // vertical resolution
    putU32(out, 0);                                 // colours used: none above 8 bits per pixel
    putU32(out, 0);                                 // important colours

    // Sized once and filled a pixel at a time: a push_back a byte costs more
    // than everything else in a save. In memory a pixel's bytes are already
    // blue, green, red, 0xff on this little-endian machine; the file wants 0
    // in the unused byte.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixels are copied as little-endian words");
    const std::size_t headerEnd = out.size();
    out.resize(headerEnd + static_cast<std::size_t>(pixelBytes));
    std::uint8_t* next = out.data() + headerEnd;
    for (int y = raster.height() - 1; y >= 0; --y) {
        const std::uint32_t* row = raster.data() + static_cast<std::size_t>(y) * width;
        for (std::uint64_t x = 0; x < width; ++x) {
            const std::uint32_t pixel = row[x] & 0x00ffffffu;
            std::memcpy(next, &pixel, sizeof pixel);
            next += sizeof pixel;
        }
    }
    return out;
}

} // namespace sg
