// SPDX-License-Identifier: MIT
// The line's 128-bit steps: cases whose results are known, everywhere, and
// random operands against the compiler's unsigned __int128 where it has one.

#include "plot/Wide.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

using sg::Wide;

constexpr std::uint64_t kMax = ~std::uint64_t(0);

// The product is written high part first and stands for high * 2^64 + low.
struct ProductCase {
    std::uint64_t a, b;
    Wide product;
};

TEST(Wide, KnownProducts)
{
    const ProductCase cases[] = {
        { 0, kMax, { 0, 0 } },
        { kMax, kMax, { kMax - 1, 1 } }, // 2^128 - 2^65 + 1
        { std::uint64_t(1) << 32, std::uint64_t(1) << 32, { 1, 0 } },
        { 0xffffffffu, 0xffffffffu, { 0, 0xfffffffe00000001u } },
        { 0x1234567890abcdefu, 0x10u, { 0x1, 0x234567890abcdef0u } },
        { std::uint64_t(1) << 33, (std::uint64_t(1) << 32) + 3, { 2, std::uint64_t(3) << 33 } }, // the line's largest shape
    };
    for (const ProductCase& c : cases) {
        const Wide got = sg::multiplyWide(c.a, c.b);
        EXPECT_EQ(got.high, c.product.high) << std::hex << c.a << " * " << c.b;
        EXPECT_EQ(got.low, c.product.low) << std::hex << c.a << " * " << c.b;
    }
    const Wide carried = sg::addWide({ 0, kMax }, 1);
    EXPECT_EQ(carried.high, 1u);
    EXPECT_EQ(carried.low, 0u);
}

TEST(Wide, KnownQuotients)
{
    // 2^64 (d - 1) / d, the largest high part whose quotient fits: checked
    // by multiplying back.
    const std::uint64_t d = (std::uint64_t(1) << 33) + 1;
    // A quotient fits 64 bits only while the high part is below the divisor, so d - 1 is the last
    // one allowed.
    const sg::WideQuotient q = sg::divideWide({ d - 1, 0 }, d);
    const Wide back = sg::addWide(sg::multiplyWide(q.quotient, d), q.remainder);
    EXPECT_EQ(back.high, d - 1);
    EXPECT_EQ(back.low, 0u);
    // Multiplying back does not settle the quotient alone: one less with a remainder larger by d
    // gives the same sum.
    EXPECT_LT(q.remainder, d);
    // The quotient here fills all 64 bits, with the high part again one below the divisor.
    const sg::WideQuotient top = sg::divideWide({ kMax - 1, 1 }, kMax); // (2^64 - 1)^2 / (2^64 - 1)
    EXPECT_EQ(top.quotient, kMax);
    EXPECT_EQ(top.remainder, 0u);
    const sg::WideQuotient small = sg::divideWide({ 0, 100 }, 7);
    EXPECT_EQ(small.quotient, 14u);
    EXPECT_EQ(small.remainder, 2u);
}

#if defined(__SIZEOF_INT128__)

// The keyword keeps pedantic builds from warning about a type outside the standard.
__extension__ using U128 = unsigned __int128;

TEST(Wide, AgainstInt128)
{
    // The fixed seed gives the same operands on every run, so a failure can be repeated.
    std::mt19937_64 random(128);
    for (int n = 0; n < 200000; ++n) {
        // Every width of operand, from a few bits to all 64.
        const std::uint64_t a = random() >> (random() % 64);
        const std::uint64_t b = random() >> (random() % 64);
        const std::uint64_t c = random() >> (random() % 64);
        // Adding c cannot overflow: at most (2^64 - 1)^2 + 2^64 - 1 = 2^128 - 2^64.
        const U128 exact = static_cast<U128>(a) * b + c;
        const Wide wide = sg::addWide(sg::multiplyWide(a, b), c);
        ASSERT_EQ(wide.high, static_cast<std::uint64_t>(exact >> 64)) << a << " * " << b << " + " << c;
        ASSERT_EQ(wide.low, static_cast<std::uint64_t>(exact)) << a << " * " << b << " + " << c;
        // Setting the lowest bit rules out a zero divisor, at the price of trying odd ones only.
        const std::uint64_t divisor = (random() >> (random() % 64)) | 1;
        if (wide.high >= divisor)
            continue; // the quotient would not fit
        const sg::WideQuotient q = sg::divideWide(wide, divisor);
        ASSERT_EQ(q.quotient, static_cast<std::uint64_t>(exact / divisor)) << a << " * " << b << " + " << c << " over " << divisor;
        ASSERT_EQ(q.remainder, static_cast<std::uint64_t>(exact % divisor)) << a << " * " << b << " + " << c << " over " << divisor;
    }
}

#endif

} // namespace
