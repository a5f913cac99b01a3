// SPDX-License-Identifier: MIT
#pragma once
// A Raster is a W x H block of 32-bit pixels, white when made. Each pixel is a
// 32-bit value 0xffRRGGBB, so in memory its bytes are blue, green, red, 0xff:
// the layout of Qt's RGB32 image, which lets the window show the pixels
// without converting them. Rows are stored top row first, with no padding.
// A Raster knows nothing of pens, lines or file formats.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace sg {

namespace detail {

// Memory for pixels. Every pixel is written as soon as a raster is made, so
// a large block is mapped with its pages in place at once, which costs far
// less than taking a page fault for each 4 KiB as the pixels are first
// written.
void* allocatePixels(std::size_t bytes);
void freePixels(void* pixels, std::size_t bytes) noexcept;

// Leaves a resized vector's new elements unset instead of zeroing them, so
// that a raster whose maker paints every pixel touches its memory once.
template<typename T>
struct UnsetAllocator : std::allocator<T> {
    using value_type = T;
    T* allocate(std::size_t count) { return static_cast<T*>(allocatePixels(count * sizeof(T))); }
    void deallocate(T* at, std::size_t count) noexcept { freePixels(at, count * sizeof(T)); }
    template<typename U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template<typename U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept
    {
    }
    template<typename U>
    void construct(U* at) noexcept
    {
        ::new (static_cast<void*>(at)) U;
    }
    template<typename U, typename... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

} // namespace detail

inline constexpr std::uint32_t kWhite = 0xffffffffu;
inline constexpr std::uint32_t kBlack = 0xff000000u;

class Raster {
public:
    // Negative sizes are clamped to 0; a 0-wide or 0-high raster holds no pixel.
    Raster(int width, int height);

    // A raster whose pixels are not set yet, for a maker that paints every
    // one of them at once (preparePlot() fills it): each pixel's memory is
    // then touched once, not twice. Reading a pixel before it is painted is
    // an error.
    struct Unfilled {
    };
    Raster(int width, int height, Unfilled);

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
    std::vector<std::uint32_t, detail::UnsetAllocator<std::uint32_t>> m_pixels;
};

} // namespace sg
