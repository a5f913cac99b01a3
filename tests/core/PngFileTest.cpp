// SPDX-License-Identifier: MIT
#include "io/PngFile.h"

#include "Error.h"
#include "plot/Canvas.h"
#include "plot/PlotFrame.h"
#include "plot/Raster.h"
#include "plot/SineTrace.h"

#include "Differences.h"
#include "KnownValues.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using sg::testing::byteDifference;

constexpr std::uint32_t kMarked = 0xff123456u;

std::uint32_t bigEndian(const Bytes& bytes, std::size_t at)
{
    return std::uint32_t(bytes.at(at)) << 24 | std::uint32_t(bytes.at(at + 1)) << 16
        | std::uint32_t(bytes.at(at + 2)) << 8 | std::uint32_t(bytes.at(at + 3));
}

struct Chunk {
    std::string type;
    Bytes data;
};

// The file's chunks, read by the format's own rules: the signature, then
// length, type, data and a CRC of type and data for each. A broken rule is
// an error in what().
std::vector<Chunk> chunksOf(const Bytes& file)
{
    const Bytes signature = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    if (file.size() < signature.size() || !std::equal(signature.begin(), signature.end(), file.begin()))
        throw std::runtime_error("no PNG signature");
    std::vector<Chunk> chunks;
    std::size_t at = signature.size();
    while (at < file.size()) {
        if (file.size() - at < 12)
            throw std::runtime_error("a chunk cut short at byte " + std::to_string(at));
        const std::uint32_t length = bigEndian(file, at);
        if (file.size() - at - 12 < length)
            throw std::runtime_error("a chunk longer than the file at byte " + std::to_string(at));
        Chunk chunk { std::string(file.begin() + static_cast<long>(at) + 4, file.begin() + static_cast<long>(at) + 8),
            Bytes(file.begin() + static_cast<long>(at) + 8, file.begin() + static_cast<long>(at + 8 + length)) };
        const auto crc = static_cast<std::uint32_t>(::crc32(0, file.data() + at + 4, 4 + length));
        if (crc != bigEndian(file, at + 8 + length))
            throw std::runtime_error("a bad CRC on chunk " + chunk.type);
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    return chunks;
}

// The rows behind the IDAT chunks, each with its filter byte first.
Bytes inflatedRows(const std::vector<Chunk>& chunks, std::size_t size)
{
    Bytes compressed;
    for (const Chunk& chunk : chunks) {
        if (chunk.type == "IDAT")
            compressed.insert(compressed.end(), chunk.data.begin(), chunk.data.end());
    }
    Bytes rows(size + 1);
    uLongf got = static_cast<uLongf>(rows.size());
    if (::uncompress(rows.data(), &got, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK)
        throw std::runtime_error("the image data does not inflate");
    rows.resize(got);
    return rows;
}

// The picture read back with libpng's own reader, as 0xffRRGGBB pixels.
sg::Raster decoded(const Bytes& file)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        throw std::runtime_error(std::string("libpng cannot read it: ") + image.message);
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint32_t> pixels(std::size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        throw std::runtime_error(std::string("libpng cannot read it: ") + image.message);
    sg::Raster raster(static_cast<int>(image.width), static_cast<int>(image.height));
    for (int y = 0; y < raster.height(); ++y) {
        for (int x = 0; x < raster.width(); ++x) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, reinterpret_cast<const std::uint8_t*>(pixels.data()) + 4 * (std::size_t(y) * image.width + std::size_t(x)), 4);
            // BGRA in memory: blue first.
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&pixel);
            raster.setPixel(x, y, 0xff000000u | std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[1]) << 8 | bytes[0]);
        }
    }
    return raster;
}

sg::Raster tinyPicture()
{
    sg::Raster raster(3, 2);
    raster.setPixel(0, 0, sg::kBlack); // top-left
    return raster;
}

sg::Raster plotWith(int width, int height, const std::vector<sg::Curve>& curves)
{
    sg::Raster raster(width, height);
    sg::Canvas canvas(raster);
    sg::preparePlot(canvas);
    for (const sg::Curve& curve : curves)
        sg::traceSine(canvas, curve, width, height);
    return raster;
}

// ---- The bytes ------------------------------------------------------------

TEST(PngEncode, TinyPictureByteByByte)
{
    // 3 x 2, white with the top-left pixel black: a 1-bit greyscale image
    // whose rows are 0x60 and 0xe0 (three pixels in the top bits).
    const Bytes expected = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a,
        // IHDR: 3 x 2, bit depth 1, greyscale, deflate, filter 0, no interlace.
        0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02,
        0x01, 0x00, 0x00, 0x00, 0x00, 0xb5, 0x0f, 0x5b, 0xb7,
        // IDAT: the zlib stream of 00 60 00 e0 (each row after its filter byte).
        0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x08, 0x5b, 0x63, 0x48, 0x60, 0x78, 0x00, 0x00,
        0x02, 0x04, 0x01, 0x41, 0xf2, 0x19, 0xca, 0x1a,
        // IEND.
        0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82
    };
    EXPECT_EQ(byteDifference(sg::encodePng(tinyPicture()), expected), "");
}

TEST(PngEncode, ChunksAreTheImageAndNothingElse)
{
    // No time stamp, text, gamma or resolution: nothing but the pixels
    // decides the bytes.
    const sg::Raster raster = plotWith(sg::kDesignedWidth, sg::kDesignedHeight, { sg::known::runs()[0].curve });
    const Bytes file = sg::encodePng(raster);
    std::vector<Chunk> chunks;
    ASSERT_NO_THROW(chunks = chunksOf(file));
    std::string types;
    for (const Chunk& chunk : chunks) {
        if (types.empty() || chunk.type != "IDAT" || types.substr(types.size() - 4) != "IDAT")
            types += (types.empty() ? "" : " ") + chunk.type;
    }
    EXPECT_EQ(types, "IHDR IDAT IEND");
    const Bytes& header = chunks.front().data;
    ASSERT_EQ(header.size(), 13u);
    EXPECT_EQ(bigEndian(header, 0), 862u);
    EXPECT_EQ(bigEndian(header, 4), 454u);
    EXPECT_EQ(int(header[8]), 1) << "bit depth";
    EXPECT_EQ(int(header[9]), 0) << "colour type: greyscale";
    EXPECT_EQ(int(header[12]), 0) << "interlace: none";

    // Each row is filter byte 0, then the pixels, 1 for white, 8 a byte.
    const std::size_t rowBytes = 1 + (862 + 7) / 8;
    const Bytes rows = inflatedRows(chunks, rowBytes * 454);
    ASSERT_EQ(rows.size(), rowBytes * 454);
    for (int y = 0; y < 454; ++y) {
        ASSERT_EQ(int(rows[std::size_t(y) * rowBytes]), 0) << "filter of row " << y;
        for (int x = 0; x < 862; ++x) {
            const std::uint8_t byte = rows[std::size_t(y) * rowBytes + 1 + std::size_t(x) / 8];
            const bool white = (byte >> (7 - x % 8) & 1) != 0;
            ASSERT_EQ(white, raster.pixel(x, y) == sg::kWhite) << "pixel (" << x << ", " << y << ")";
        }
    }
    // What the last byte of a row holds beyond the picture is 0.
    EXPECT_EQ(rows[rowBytes - 1] & 0x03, 0);
}

TEST(PngEncode, SameBytesEveryTimeAndThroughTheSink)
{
    const sg::Raster raster = plotWith(sg::kDesignedWidth, sg::kDesignedHeight,
        { sg::known::runs()[0].curve, sg::known::runs()[1].curve });
    const Bytes once = sg::encodePng(raster);
    EXPECT_EQ(byteDifference(sg::encodePng(raster), once), "");
    Bytes fed;
    int pieces = 0;
    sg::encodePng(raster, [&](const sg::ByteSpan* spans, std::size_t count) {
        for (const sg::ByteSpan* span = spans; span != spans + count; ++span, ++pieces)
            fed.insert(fed.end(), static_cast<const std::uint8_t*>(span->data),
                static_cast<const std::uint8_t*>(span->data) + span->size);
    });
    EXPECT_EQ(byteDifference(fed, once), "");
    EXPECT_GT(pieces, 1) << "the sink is fed as libpng goes";
    // The designed picture with two curves is small.
    EXPECT_LT(once.size(), 10000u);
}

// ---- The pixels -----------------------------------------------------------

struct PngCase {
    const char* what;
    sg::Raster raster;
    int bitDepth;
    int colourType;
};

std::vector<PngCase> pngCases()
{
    std::vector<PngCase> cases;
    for (const int width : { 1, 7, 8, 9, 15, 16, 17 }) {
        sg::Raster raster = plotWith(width, 5, {});
        raster.setPixel(width - 1, 0, sg::kBlack);
        cases.push_back({ "narrow", std::move(raster), 1, PNG_COLOR_TYPE_GRAY });
    }
    cases.push_back({ "one black pixel", sg::Raster(1, 1), 1, PNG_COLOR_TYPE_GRAY });
    cases.back().raster.setPixel(0, 0, sg::kBlack);
    std::vector<sg::Curve> curves;
    for (const sg::known::Run& run : sg::known::runs())
        curves.push_back(run.curve);
    cases.push_back({ "the designed size", plotWith(sg::kDesignedWidth, sg::kDesignedHeight, curves), 1, PNG_COLOR_TYPE_GRAY });
    // Neither black nor white: every colour kept.
    sg::Raster coloured = plotWith(30, 20, curves);
    coloured.setPixel(29, 19, kMarked);
    coloured.setPixel(0, 0, 0xff000001u);
    cases.push_back({ "a colour", std::move(coloured), 8, PNG_COLOR_TYPE_RGB });
    return cases;
}

TEST(PngEncode, PixelsReadBackAsTheRasterHoldsThem)
{
    for (const PngCase& c : pngCases()) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.raster.width()) + " x " + std::to_string(c.raster.height()));
        const Bytes file = sg::encodePng(c.raster);
        std::vector<Chunk> chunks;
        ASSERT_NO_THROW(chunks = chunksOf(file));
        EXPECT_EQ(int(chunks.front().data.at(8)), c.bitDepth) << "bit depth";
        EXPECT_EQ(int(chunks.front().data.at(9)), c.colourType) << "colour type";
        EXPECT_EQ(sg::testing::rasterDifference(decoded(file), c.raster), "");
    }
}

// ---- Failures -------------------------------------------------------------

TEST(PngEncode, NoPixelIsAnError)
{
    EXPECT_THROW(sg::encodePng(sg::Raster(0, 5)), sg::Error);
    EXPECT_THROW(sg::encodePng(sg::Raster(5, 0)), sg::Error);
}

TEST(PngEncode, WhatTheSinkThrowsComesThrough)
{
    int calls = 0;
    const auto failing = [&](const sg::ByteSpan*, std::size_t) {
        if (++calls == 2)
            throw sg::Error("the disk is gone", 5);
    };
    try {
        sg::encodePng(tinyPicture(), failing);
        FAIL() << "no error";
    } catch (const sg::Error& error) {
        EXPECT_STREQ(error.what(), "the disk is gone");
        EXPECT_EQ(error.cause(), 5);
    }
    EXPECT_EQ(calls, 2) << "the encoding stops at the sink's error";
}

} // namespace
