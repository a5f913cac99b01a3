// SPDX-License-Identifier: MIT
#include "plot/Raster.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <new>

#include <sys/mman.h>

namespace sg {

namespace detail {

namespace {

// Below this a block comes from the heap: mapping it would cost more than
// the faults it saves.
constexpr std::size_t kMappedPixelBytes = 256 * 1024;

} // namespace

// Size alone picks the source: a 256 x 256 raster needs exactly 262144 bytes and is already
// mapped.
void* allocatePixels(std::size_t bytes)
{
    if (bytes < kMappedPixelBytes)
        return ::operator new(bytes);
    void* pixels = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    // mmap reports failure as MAP_FAILED, not null; a vector expects an exception.
    if (pixels == MAP_FAILED)
        throw std::bad_alloc();
    return pixels;
}

void freePixels(void* pixels, std::size_t bytes) noexcept
{
    // Must repeat allocatePixels' test on the same byte count, since nothing in the block records
    // where it came from.
    if (bytes < kMappedPixelBytes)
        ::operator delete(pixels);
    else
        ::munmap(pixels, bytes);
}

} // namespace detail

Raster::Raster(int width, int height)
    : Raster(width, height, Unfilled {})
{
    std::fill(m_pixels.begin(), m_pixels.end(), kWhite);
}

// Sizes are clamped before the casts, where -1 would become a huge count, and widened before
// multiplying so the product cannot overflow int.
Raster::Raster(int width, int height, Unfilled)
    : m_width(std::max(width, 0))
    , m_height(std::max(height, 0))
    , m_pixels(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height))
{
}

std::uint32_t Raster::pixel(int x, int y) const
{
    assert(contains(x, y));
    // Row-major index: at width 862, pixel (3, 2) is element 2 * 862 + 3 = 1727.
    return m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)];
}

void Raster::setPixel(int x, int y, std::uint32_t value)
{
    assert(contains(x, y));
    m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)] = value;
}

bool Raster::operator==(const Raster& other) const
{
    // Sizes are compared too, since 2 x 3 and 3 x 2 rasters hold equally many pixels.
    return m_width == other.m_width && m_height == other.m_height && m_pixels == other.m_pixels;
}

} // namespace sg
