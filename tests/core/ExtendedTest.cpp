// SPDX-License-Identifier: MIT
// The 64-bit-significand types on their own, without the reference: the cases
// that catch a double rounding, the conversions to integers and doubles, and
// the software sine's refusal near a midpoint. Run on every platform.

#include "plot/Extended.h"
#include "Error.h"
#include "SoftExtended.h"

#include "ExtendedCases.h"
#include "ExtendedTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <type_traits>

namespace {

using sg::ExtendedParts;

bool sameParts(const ExtendedParts& l, const ExtendedParts& r)
{
    return l.significand == r.significand && (l.significand == 0 || (l.negative == r.negative && l.exponent == r.exponent));
}

std::string text(const ExtendedParts& p)
{
    char out[64];
    std::snprintf(out, sizeof out, "%s0x%016llxp%d", p.negative ? "-" : "", static_cast<unsigned long long>(p.significand), p.exponent);
    return out;
}

template<typename Real>
class ExtendedType : public ::testing::Test {};

TYPED_TEST_SUITE(ExtendedType, sg::testing::ExtendedTypes, sg::testing::ExtendedTypeNames);

TYPED_TEST(ExtendedType, MidpointCasesRoundOnce)
{
    for (const sg::testing::RoundingCase& c : sg::testing::roundingCases()) {
        const TypeParam result = sg::testing::apply(c.op, TypeParam::fromParts(c.a), TypeParam::fromParts(c.b));
        EXPECT_TRUE(sameParts(result.parts(), c.expected)) << c << " gives " << text(result.parts()) << ", not " << text(c.expected);
    }
}

TYPED_TEST(ExtendedType, IntegersAndDoubles)
{
    const auto value = [](double v) { return TypeParam::fromDouble(v); };
    // Rows: to nearest, ties to even; columns: toward zero.
    const double ties[][2] = { { 0.5, 0 }, { 1.5, 2 }, { 2.5, 2 }, { -0.5, 0 }, { -1.5, -2 }, { -2.5, -2 }, { 2.5000000000000004, 3 } };
    for (const auto& tie : ties)
        EXPECT_EQ(value(tie[0]).roundedToEven(), static_cast<std::int64_t>(tie[1])) << tie[0];
    EXPECT_EQ(value(-2.75).truncated(), -2);
    EXPECT_EQ(value(2.75).truncated(), 2);
    EXPECT_FALSE(value(0x1p63).fitsInt64());
    EXPECT_FALSE(value(-0x1p63).fitsInt64());
    EXPECT_TRUE(value(0x1p62).fitsInt64());
    EXPECT_FALSE(value(std::numeric_limits<double>::quiet_NaN()).fitsInt64());

    // To a double, ties to even: 1 + 2^-53 is a tie, 1 + 2^-53 + 2^-63 is not.
    EXPECT_EQ(TypeParam::fromParts({ false, 0x8000000000000400u, -63 }).toDouble(), 1.0);
    EXPECT_EQ(TypeParam::fromParts({ false, 0x8000000000000401u, -63 }).toDouble(), 1.0 + 0x1p-52);
    EXPECT_EQ(TypeParam::fromParts({ false, 0x8000000000000c00u, -63 }).toDouble(), 1.0 + 0x1p-51);
    // Integers enter exactly, all 64 bits of them.
    EXPECT_TRUE(sameParts(TypeParam::fromInt(std::numeric_limits<std::int64_t>::min()).parts(), ExtendedParts { true, 0x8000000000000000u, 0 }));
    EXPECT_TRUE(sameParts(TypeParam::fromInt(-7).parts(), ExtendedParts { true, 0xe000000000000000u, -61 }));
}

#if defined(SINEGRAPH_SOFT_EXTENDED)

// The software sine rounds the binary128 result; where that lies within the
// binary128 sine's error of a 64-bit midpoint, the direction is unknown.
TEST(SoftExtended, SineNearAMidpointIsAnError)
{
    using Storage = sg::SoftExtended::Storage;
    const Storage midpoint = static_cast<Storage>(1) + static_cast<Storage>(0x1p-64); // between 1 and 1 + 2^-63
    const Storage unit = static_cast<Storage>(0x1p-112);
    const int margin = sg::SoftExtended::kSineMargin;
    for (int k : { 0, 1, margin, -1, -margin }) {
        EXPECT_THROW(sg::SoftExtended::roundSine(midpoint + k * unit), sg::Error) << k << " units from the midpoint";
    }
    EXPECT_TRUE(sameParts(sg::SoftExtended::roundSine(midpoint + (margin + 1) * unit).parts(), ExtendedParts { false, 0x8000000000000001u, -63 }));
    EXPECT_TRUE(sameParts(sg::SoftExtended::roundSine(midpoint - (margin + 1) * unit).parts(), ExtendedParts { false, 0x8000000000000000u, -63 }));
    EXPECT_TRUE(sameParts(sg::SoftExtended::roundSine(-midpoint - (margin + 1) * unit).parts(), ExtendedParts { true, 0x8000000000000001u, -63 }));
    EXPECT_EQ(sg::SoftExtended::midpointDistance(midpoint + 5 * unit), 5u);
}

#endif

#if defined(SINEGRAPH_NATIVE_EXTENDED) && defined(SINEGRAPH_MPFR_EXTENDED)

// MPFR's exponent range is far wider than the format's: at the edges its
// results must be narrowed as the x87 narrows them, to subnormals, zero and
// infinity. Normal operands whose products, quotients and differences land
// there, compared with the hardware.
TEST(MpfrExtended, RoundsAsTheX87AtTheEdgesOfTheRange)
{
    using Native = sg::NativeExtended;
    using Mpfr = sg::MpfrExtended;
    std::mt19937_64 random(16445);
    const Native nativeInfinity = Native::fromDouble(HUGE_VAL);
    const Mpfr mpfrInfinity = Mpfr::fromDouble(HUGE_VAL);
    int failures = 0;
    for (int n = 0; n < 100000 && failures < 10; ++n) {
        const bool bottom = (n & 1) == 0;
        // Near the smallest normal, 2^-16382, or the largest, below 2^16384.
        const int edge = bottom ? -16382 - 63 + static_cast<int>(random() % 8) : 16383 - 63 - static_cast<int>(random() % 4);
        const ExtendedParts a { (random() & 1) != 0, random() | 0x8000000000000000u, edge };
        // About 1 to 2^70 apart in size, the significand at times short so that
        // exact results and ties come up too.
        std::uint64_t significand = random() | 0x8000000000000000u;
        if (n % 3 == 0)
            significand &= ~std::uint64_t(0) << (random() % 64);
        const int scale = static_cast<int>(random() % 72);
        const ExtendedParts small { (random() & 1) != 0, significand, -63 - scale };
        const ExtendedParts large { (random() & 1) != 0, significand, -63 + scale };
        const ExtendedParts near { !a.negative, a.significand ^ (random() & 0xffffff), a.exponent };
        const struct {
            sg::testing::Op op;
            ExtendedParts b;
        } cases[] = {
            { sg::testing::Op::Mul, bottom ? small : large },
            { sg::testing::Op::Div, bottom ? large : small },
            { sg::testing::Op::Add, near },
            { sg::testing::Op::Sub, a },
        };
        for (const auto& c : cases) {
            const Native native = sg::testing::apply(c.op, Native::fromParts(a), Native::fromParts(c.b));
            const Mpfr mpfr = sg::testing::apply(c.op, Mpfr::fromParts(a), Mpfr::fromParts(c.b));
            const bool nativeInfinite = native == nativeInfinity || native == Native::fromInt(0) - nativeInfinity;
            const bool mpfrInfinite = mpfr == mpfrInfinity || mpfr == Mpfr::fromInt(0) - mpfrInfinity;
            const bool same = nativeInfinite ? mpfrInfinite && (native == nativeInfinity) == (mpfr == mpfrInfinity)
                                             : !mpfrInfinite && sameParts(native.parts(), mpfr.parts());
            if (!same) {
                ++failures;
                ADD_FAILURE() << sg::testing::RoundingCase { c.op, a, c.b, {} } << " gives "
                              << (mpfrInfinite ? "infinity" : text(mpfr.parts())) << ", the x87 "
                              << (nativeInfinite ? "infinity" : text(native.parts()));
            }
        }
    }
}

#endif

} // namespace
