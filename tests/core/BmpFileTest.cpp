// SPDX-License-Identifier: MIT
#include "io/BmpFile.h"

#include "io/PictureFile.h"
#include "plot/Raster.h"

#include "Differences.h"
#include "Encoded.h"
#include "KnownValues.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using sg::testing::byteDifference;

// Packed as 0xAARRGGBB. The three colour bytes all differ, so swapping two channels cannot go
// unnoticed, and the tests expect the pixel in the file as 56 34 12 00, with the fourth byte 0 and
// not the ff held here.
constexpr std::uint32_t kMarked = 0xff123456u; // red 0x12, green 0x34, blue 0x56

// Joins `size` bytes, lowest first, into one number: 5e 03 00 00 gives 0x5e + (0x03 << 8) = 862.
// `size` must not exceed 4, since shifting a 32-bit value by 32 or more is undefined. at() throws
// when the field runs past the end, which fails the test instead of reading stray memory.
std::uint32_t fieldAt(const Bytes& bytes, std::size_t offset, std::size_t size)
{
    std::uint32_t value = 0;
    // The cast comes before the shift because a bare uint8_t would be promoted to signed int,
    // where a byte of 0x80 or more shifted by 24 reaches the sign bit.
    for (std::size_t i = 0; i < size; ++i)
        value |= static_cast<std::uint32_t>(bytes.at(offset + i)) << (8 * i);
    return value;
}

sg::Raster designedPicture()
{
    sg::Raster raster(862, 454);
    raster.setPixel(861, 0, kMarked); // top-right: the last pixel of the file
    return raster;
}

// With 12 bytes a row and the bottom row first, the marked pixel belongs at 54 + 12 = 66 in the
// encoded file.
sg::Raster tinyPicture()
{
    sg::Raster raster(3, 2);
    raster.setPixel(0, 0, kMarked); // top-left
    return raster;
}

// ---- Encoding -------------------------------------------------------------

TEST(BmpEncode, TinyAsymmetricPictureByteByByte)
{
    // 3 x 2, white with the top-left pixel marked: a row flip moves the mark
    // to the second stored row, a column flip to the third pixel, a channel
    // swap reorders 56 34 12.
    const Bytes expected = {
        'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                // file header
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0,              // size, width, height, planes, bits
        0, 0, 0, 0, 24, 0, 0, 0,                                       // compression, pixel data size
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                // resolutions, colours, important colours
        0xff, 0xff, 0xff, 0, 0xff, 0xff, 0xff, 0, 0xff, 0xff, 0xff, 0, // bottom row
        0x56, 0x34, 0x12, 0, 0xff, 0xff, 0xff, 0, 0xff, 0xff, 0xff, 0, // top row
    };
    EXPECT_EQ(byteDifference(sg::testing::bmpBytes(tinyPicture()), expected), "");
}

// One row of the header table. `expected` is the decoded number, not the bytes in file order: the
// signature 42 4d reads as 0x4d42.
struct HeaderField {
    const char* name;
    std::size_t offset;
    std::size_t size;
    std::uint32_t expected;
};

TEST(BmpEncode, HeaderFieldsAtDesignedSize)
{
    const Bytes bytes = sg::testing::bmpBytes(designedPicture());
    ASSERT_EQ(bytes.size(), sg::known::kDesignedFileBytes);
    const HeaderField fields[] = {
        { "signature \"BM\"", 0, 2, 'B' | 'M' << 8 },
        { "file size", 2, 4, std::uint32_t(sg::known::kDesignedFileBytes) },
        { "reserved 1", 6, 2, 0 },
        { "reserved 2", 8, 2, 0 },
        { "pixel data offset", 10, 4, 54 },
        { "information header size", 14, 4, 40 },
        { "width", 18, 4, 862 },
        { "height (positive: bottom-up)", 22, 4, 454 },
        { "planes", 26, 2, 1 },
        { "bits per pixel", 28, 2, 32 },
        { "compression", 30, 4, 0 },
        { "pixel data size", 34, 4, 454 * 3448 },
        { "horizontal resolution", 38, 4, 0 },
        { "vertical resolution", 42, 4, 0 },
        { "colours used", 46, 4, 0 },
        { "important colours", 50, 4, 0 },
    };
    for (const HeaderField& field : fields)
        EXPECT_EQ(fieldAt(bytes, field.offset, field.size), field.expected) << field.name;

    // The top row is stored last, at 54 + 453 rows of 3,448 bytes; its last
    // pixel is the marked top-right one.
    const std::size_t topRight = 54 + 453 * 3448 + 861 * 4;
    EXPECT_EQ(byteDifference(Bytes(bytes.begin() + topRight, bytes.end()), Bytes { 0x56, 0x34, 0x12, 0 }), "");
    EXPECT_EQ(byteDifference(Bytes(bytes.begin() + 54, bytes.begin() + 58), Bytes { 0xff, 0xff, 0xff, 0 }), "")
        << "bottom-left pixel";
}

TEST(BmpEncode, OnePixelAndEmptyPicturesGiveHeaderSizes)
{
    struct Case {
        int width, height;
        std::size_t fileSize;
    };
    const Case cases[] = { { 1, 1, 58 }, { 0, 0, 54 }, { 0, 3, 54 }, { 4, 0, 54 } };
    for (const Case& c : cases) {
        const Bytes bytes = sg::testing::bmpBytes(sg::Raster(c.width, c.height));
        const std::string which = std::to_string(c.width) + " x " + std::to_string(c.height);
        ASSERT_EQ(bytes.size(), c.fileSize) << which;
        EXPECT_EQ(fieldAt(bytes, 2, 4), c.fileSize) << which << ": file size";
        EXPECT_EQ(fieldAt(bytes, 18, 4), static_cast<std::uint32_t>(c.width)) << which << ": width";
        EXPECT_EQ(fieldAt(bytes, 22, 4), static_cast<std::uint32_t>(c.height)) << which << ": height";
        EXPECT_EQ(fieldAt(bytes, 34, 4), c.fileSize - 54) << which << ": pixel data size";
    }
    const Bytes one = sg::testing::bmpBytes(sg::Raster(1, 1));
    EXPECT_EQ(byteDifference(Bytes(one.begin() + 54, one.end()), Bytes { 0xff, 0xff, 0xff, 0 }), "");
}

TEST(BmpFile, ImageViewerReadsTheDesignedSize)
{
    if (std::system("command -v identify >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    const sg::testing::ScratchFolder folder("sinegraph-bmp");
    ASSERT_TRUE(folder.made()) << folder.error();
    const std::string path = folder.path("graf.bmp");
    ASSERT_NO_THROW(sg::saveBmp(designedPicture(), path));
    const std::string command = "identify -format '%w x %h' '" + path + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "862 x 454");
}

} // namespace
