// SPDX-License-Identifier: MIT
#pragma once
// Where two pictures or two byte strings differ, as text: "" when they are
// equal, otherwise the first place that differs and what is there. Every test
// that compares pictures or bytes says its failures this way. Only the core
// is needed; a window test passes its own reader of pixels.

#include "plot/Raster.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace sg::testing {

// Any two containers of bytes (std::vector<std::uint8_t>, std::string,
// QByteArray): the first byte that differs, or the sizes when one is a
// prefix of the other.
template<typename Actual, typename Expected>
std::string byteDifference(const Actual& actual, const Expected& expected)
{
    const std::size_t actualSize = static_cast<std::size_t>(actual.size());
    const std::size_t expectedSize = static_cast<std::size_t>(expected.size());
    const std::size_t common = actualSize < expectedSize ? actualSize : expectedSize;
    for (std::size_t i = 0; i < common; ++i) {
        const auto a = static_cast<unsigned char>(actual[i]);
        const auto e = static_cast<unsigned char>(expected[i]);
        if (a != e) {
            char text[96];
            std::snprintf(text, sizeof text, "byte %zu is 0x%02x, expected 0x%02x (%zu bytes, expected %zu)",
                i, a, e, actualSize, expectedSize);
            return text;
        }
    }
    if (actualSize != expectedSize)
        return std::to_string(actualSize) + " bytes, expected " + std::to_string(expectedSize);
    return "";
}

// The first pixel, row by row from the top, where actual(x, y) and
// expected(x, y) differ over a width x height area; each gives a 0xAARRGGBB value.
template<typename Actual, typename Expected>
std::string pixelDifference(int width, int height, Actual actual, Expected expected)
{
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t a = actual(x, y);
            const std::uint32_t e = expected(x, y);
            if (a != e) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel (%d, %d) is %08x, expected %08x", x, y,
                    static_cast<unsigned>(a), static_cast<unsigned>(e));
                return text;
            }
        }
    }
    return "";
}

inline std::string rasterDifference(const Raster& actual, const Raster& expected)
{
    if (actual.width() != expected.width() || actual.height() != expected.height())
        return "size " + std::to_string(actual.width()) + " x " + std::to_string(actual.height()) + ", expected "
            + std::to_string(expected.width()) + " x " + std::to_string(expected.height());
    return pixelDifference(
        actual.width(), actual.height(),
        [&](int x, int y) { return actual.pixel(x, y); }, [&](int x, int y) { return expected.pixel(x, y); });
}

} // namespace sg::testing
