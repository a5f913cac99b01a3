// SPDX-License-Identifier: MIT
#pragma once
// Exact unsigned 128-bit steps from 64-bit halves, for compilers without
// unsigned __int128 (those for 32-bit targets): a 64 x 64 -> 128-bit product,
// a sum with a 64-bit value, and a division by a 64-bit divisor whose
// quotient fits in 64 bits.

#include <cstdint>

namespace sg {

struct Wide {
    std::uint64_t high;
    std::uint64_t low;
};

inline Wide multiplyWide(std::uint64_t a, std::uint64_t b)
{
    // Four 32 x 32 -> 64-bit products, summed with their carries.
    const std::uint64_t a0 = a & 0xffffffffu;
    const std::uint64_t a1 = a >> 32;
    const std::uint64_t b0 = b & 0xffffffffu;
    const std::uint64_t b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0;
    const std::uint64_t p01 = a0 * b1;
    const std::uint64_t p10 = a1 * b0;
    const std::uint64_t p11 = a1 * b1;
    // Bits 32..95 before the high carries: at most 3 (2^32 - 1) < 2^34 in the top part.
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
    return { p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xffffffffu) };
}

inline Wide addWide(Wide a, std::uint64_t b)
{
    const std::uint64_t low = a.low + b;
    return { a.high + (low < b ? 1 : 0), low };
}

struct WideQuotient {
    std::uint64_t quotient;
    std::uint64_t remainder;
};

// Requires divisor > 0 and n.high < divisor, so that the quotient fits.
inline WideQuotient divideWide(Wide n, std::uint64_t divisor)
{
    if (n.high == 0)
        return { n.low / divisor, n.low % divisor };
    // Long division a bit at a time; the remainder stays below the divisor,
    // and a bit shifted out of it means it is certainly above.
    std::uint64_t remainder = n.high;
    std::uint64_t quotient = 0;
    for (int bit = 63; bit >= 0; --bit) {
        const bool carry = (remainder >> 63) != 0;
        remainder = (remainder << 1) | ((n.low >> bit) & 1);
        quotient <<= 1;
        if (carry || remainder >= divisor) {
            remainder -= divisor;
            quotient |= 1;
        }
    }
    return { quotient, remainder };
}

} // namespace sg
