// SPDX-License-Identifier: MIT
#include "io/PngFile.h"

#include "Error.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace sg {

namespace {

// libpng leaves its functions on an error by longjmp, so what it calls back
// keeps C++ exceptions to itself: a sink's is held here and thrown again
// once libpng is out of the way.
struct Output {
    const ByteSink* sink = nullptr;
    std::exception_ptr failure;
    char message[160] = {};
};

void writeData(png_structp png, png_bytep data, std::size_t length)
{
    auto* out = static_cast<Output*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        const ByteSpan span { data, length };
        (*out->sink)(&span, 1);
    } catch (...) {
        out->failure = std::current_exception();
        failed = true;
    }
    if (failed)
        png_error(png, "the bytes could not be taken");
}

void flushData(png_structp) {}

[[noreturn]] void onError(png_structp png, png_const_charp message)
{
    auto* out = static_cast<Output*>(png_get_error_ptr(png));
    std::strncpy(out->message, message, sizeof out->message - 1);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Two pixels in one word, each half one pixel's value whatever the byte order.
std::uint64_t pixelPair(const std::uint32_t* pixels)
{
    std::uint64_t pair = 0;
    std::memcpy(&pair, pixels, sizeof pair);
    return pair;
}

// Whether every colour is 0x000000 or 0xffffff: its 24 bits all alike, so
// that the word xor itself shifted by one place leaves none of bits 1 to 23.
// Two pixels a step: the bit shifted from one half into the other is not
// looked at.
bool blackAndWhite(const Raster& raster)
{
    const std::uint32_t* pixel = raster.data();
    const std::size_t count = static_cast<std::size_t>(raster.width()) * static_cast<std::size_t>(raster.height());
    constexpr std::uint64_t kColourBits = 0x00fffffe00fffffeu;
    std::uint64_t other = 0;
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const std::uint64_t pair = pixelPair(pixel + i);
        other |= (pair ^ (pair << 1)) & kColourBits;
    }
    if (i < count)
        other |= (pixel[i] ^ (pixel[i] << 1)) & 0x00fffffeu;
    return other == 0;
}

// Which pixel of eight each bit of gathered() holds: bits 0 to 3 the even
// pixels' of the four pairs, bits 4 to 7 the odd ones', or the other way
// round where a word's high half is the first pixel of a pair.
constexpr int gatheredPixel(int bit)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return bit < 4 ? 2 * bit + 1 : 2 * (bit - 4);
#else
    return bit < 4 ? 2 * bit : 2 * (bit - 4) + 1;
#endif
}

// The lowest bits of eight black or white pixels in one byte, in the order
// gatheredPixel() tells.
unsigned gathered(const std::uint32_t* pixels)
{
    constexpr std::uint64_t kLowBits = 0x0000000100000001u;
    const std::uint64_t spread = (pixelPair(pixels) & kLowBits) | (pixelPair(pixels + 2) & kLowBits) << 1
        | (pixelPair(pixels + 4) & kLowBits) << 2 | (pixelPair(pixels + 6) & kLowBits) << 3;
    return static_cast<unsigned>((spread | spread >> 28) & 0xffu);
}

// gathered()'s byte as the file's: the first pixel in the top bit.
struct FileOrder {
    std::uint8_t byte[256] = {};
    constexpr FileOrder()
    {
        for (int from = 0; from < 256; ++from) {
            for (int bit = 0; bit < 8; ++bit) {
                if (from >> bit & 1)
                    byte[from] = static_cast<std::uint8_t>(byte[from] | 0x80 >> gatheredPixel(bit));
            }
        }
    }
};
constexpr FileOrder kFileOrder;

// Row y as the file holds it (without the filter byte, which libpng adds):
// eight pixels a byte, the first in the top bit, a black or white pixel told
// by its lowest bit; or red, green, blue.
void packRow(const Raster& raster, int y, bool bits, png_bytep out)
{
    const std::uint32_t* pixel = raster.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(raster.width());
    const auto width = static_cast<std::size_t>(raster.width());
    if (bits) {
        const std::size_t whole = width / 8;
        for (std::size_t b = 0; b < whole; ++b, pixel += 8)
            out[b] = kFileOrder.byte[gathered(pixel)];
        if (const std::size_t rest = width % 8) {
            unsigned byte = 0;
            for (std::size_t i = 0; i < rest; ++i)
                byte |= (pixel[i] & 1u) << (7 - i);
            out[whole] = static_cast<png_byte>(byte);
        }
        return;
    }
    for (std::size_t x = 0; x < width; ++x) {
        *out++ = static_cast<png_byte>(pixel[x] >> 16);
        *out++ = static_cast<png_byte>(pixel[x] >> 8);
        *out++ = static_cast<png_byte>(pixel[x]);
    }
}

// The whole encoding between setjmp and libpng's longjmp: nothing here has a
// destructor to skip.
bool writeImage(png_structp png, png_infop info, const Raster& raster, bool bits, png_bytep row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(raster.width()), static_cast<png_uint_32>(raster.height()),
        bits ? 1 : 8, bits ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Every setting that shapes the bytes, set here rather than left to
    // libpng's defaults. Filters only help 8-bit samples; for 1 bit a pixel
    // none is best.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, bits ? PNG_FILTER_NONE : PNG_ALL_FILTERS);
    png_set_compression_level(png, kPngCompressionLevel);
    png_set_compression_mem_level(png, 8);
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    png_set_compression_window_bits(png, 15);
    png_write_info(png, info);
    for (int y = 0; y < raster.height(); ++y) {
        packRow(raster, y, bits, row);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

void encodePng(const Raster& raster, const ByteSink& sink)
{
    if (raster.width() < 1 || raster.height() < 1)
        throw Error("a PNG picture needs at least one pixel");
    const bool bits = blackAndWhite(raster);
    const auto width = static_cast<std::size_t>(raster.width());
    std::vector<png_byte> row(bits ? (width + 7) / 8 : width * 3);

    Output out;
    out.sink = &sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, onError, onWarning);
    if (!png)
        throw std::bad_alloc();
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::bad_alloc();
    }
    png_set_write_fn(png, &out, writeData, flushData);
    const bool written = writeImage(png, info, raster, bits, row.data());
    png_destroy_write_struct(&png, &info);
    if (out.failure)
        std::rethrow_exception(out.failure);
    if (!written)
        throw Error(std::string("cannot encode the PNG picture: ") + out.message);
}

std::vector<std::uint8_t> encodePng(const Raster& raster)
{
    std::vector<std::uint8_t> bytes;
    encodePng(raster, appendingTo(bytes));
    return bytes;
}

} // namespace sg
