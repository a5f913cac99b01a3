// SPDX-License-Identifier: MIT
#pragma once
// A Raster is a W x H block of 32-bit pixels, white when made. Each pixel is a
// 32-bit value 0xffRRGGBB, so in memory its bytes are blue, green, red, 0xff:
// the layout of Qt's RGB32 image, which lets the window show the pixels
// without converting them. Rows are stored top row first, with no padding.
// A Raster knows nothing of pens, lines or file formats.

#include <cstdint>
#include <vector>

namespace sg {

inline constexpr std::uint32_t kWhite = 0xffffffffu;
inline constexpr std::uint32_t kBlack = 0xff000000u;

class Raster {
public:
    // Negative sizes are clamped to 0; a 0-wide or 0-high raster holds no pixel.
    Raster(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool contains(long long x, long long y) const
    {
        return x >= 0 && y >= 0 && x < m_width && y < m_height;
    }

    // Both require contains(x, y).
    std::uint32_t pixel(int x, int y) const;
    void setPixel(int x, int y, std::uint32_t value);

    // Row y starts at data() + y * width().
    const std::uint32_t* data() const { return m_pixels.data(); }
    std::uint32_t* data() { return m_pixels.data(); }

    bool operator==(const Raster& other) const;
    bool operator!=(const Raster& other) const { return !(*this == other); }

private:
    int m_width;
    int m_height;
    std::vector<std::uint32_t> m_pixels;
};

} // namespace sg
