// SPDX-License-Identifier: MIT
// Saving a raster: the bytes streamed to the file are those encodeBmp()
// feeds to memory, whatever the picture's shape does to the pieces they go
// in, and the raster saved stays as it was unless it was given up for the
// save.

#include "io/BmpFile.h"
#include "io/FileReplacement.h"
#include "io/PictureFile.h"
#include "plot/Raster.h"

#include "Differences.h"
#include "Encoded.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A picture in which every pixel differs from its neighbours, so that a row
// out of place or a byte shifted shows.
sg::Raster patterned(int width, int height)
{
    sg::Raster raster(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            raster.setPixel(x, y, 0xff000000u | static_cast<std::uint32_t>(x * 2654435761u ^ y * 40503u) >> 8);
    }
    return raster;
}

struct Shape {
    int width;
    int height;
};

class PictureFile : public testing::TestWithParam<Shape> {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "sinegraph-picture-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string path(const std::string& name) const { return (m_folder / name).string(); }

    static Bytes readAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

private:
    std::filesystem::path m_folder;
};

TEST_P(PictureFile, SavedBytesAreTheEncodedOnesAndTheRasterIsKept)
{
    const sg::Raster raster = patterned(GetParam().width, GetParam().height);
    const sg::Raster before = raster;
    const Bytes wanted = sg::testing::bmpBytes(raster);

    sg::saveBmp(raster, path("saved.bmp"));
    const Bytes saved = readAll(path("saved.bmp"));
    EXPECT_EQ(sg::testing::byteDifference(saved, wanted), "");
    EXPECT_EQ(sg::testing::rasterDifference(raster, before), "") << "saving changed the picture";
}

TEST_P(PictureFile, SpentRasterGivesTheSameBytes)
{
    sg::Raster raster = patterned(GetParam().width, GetParam().height);
    const Bytes wanted = sg::testing::bmpBytes(raster);

    sg::FileReplacement file(path("spent.bmp"), sg::bmpFileSize(raster));
    sg::encodeSpentBmp(raster, file.sink());
    file.commit();
    const Bytes saved = readAll(path("spent.bmp"));
    EXPECT_EQ(sg::testing::byteDifference(saved, wanted), "");
}

// One pixel; the window's size; a row wider than a whole piece of 64 KiB; a
// few rows a piece with the header beside them; many rows of one pixel; none.
INSTANTIATE_TEST_SUITE_P(Shapes, PictureFile,
    testing::Values(Shape { 1, 1 }, Shape { 862, 454 }, Shape { 16384, 3 }, Shape { 16370, 2 }, Shape { 4000, 9 },
        Shape { 1, 20000 }, Shape { 0, 0 }, Shape { 5, 0 }),
    [](const testing::TestParamInfo<Shape>& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

} // namespace
