/*
 * Keeps a picture as one row-major vector that both constructors size from the already clamped
 * width and height, so those members must stay declared before the vector.
 */
#include "Raster.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace sg {

Raster::Raster(int width, int height)
    : m_width(std::max(width, 0))
    , m_height(std::max(height, 0))
    , m_pixels(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), kWhite)
{
}

Raster::Raster(int width, int height, Unfilled)
    : m_width(std::max(width, 0))
    , m_height(std::max(height, 0))
    , m_pixels(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height))
{
}

std::uint32_t Raster::pixel(int x, int y) const
{
    assert(contains(x, y));
    // Widening before multiplying keeps a large raster's index from overflowing int; in a 3-wide
    // raster, pixel (1, 2) is at 2 * 3 + 1 = 7.
    return m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)];
}

void Raster::setPixel(int x, int y, std::uint32_t value)
{
    assert(contains(x, y));
    m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)] = value;
}

bool Raster::operator==(const Raster& other) const
{
    return m_width == other.m_width && m_height == other.m_height && m_pixels == other.m_pixels;
}

} // namespace sg
