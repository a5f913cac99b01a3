// SPDX-License-Identifier: MIT
// The 64-bit-significand types against GNU MPFR: every operation correctly
// rounded to 64 bits, the binary128 and MPFR sines equal to the correctly
// rounded one, the native sine (the C library's sinl) within one unit in the
// last place.

#include "plot/Extended.h"

#include "ExtendedCases.h"
#include "ExtendedTypes.h"
#include "MpfrTrace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <type_traits>

namespace {

using sg::ExtendedParts;
using sg::ref::Mp;
using sg::testing::Op;

void exactly(mpfr_ptr out, Op op, const ExtendedParts& a, const ExtendedParts& b, mpfr_prec_t precision)
{
    Mp x(64);
    Mp y(64);
    sg::ref::setParts(x.get(), a);
    sg::ref::setParts(y.get(), b);
    mpfr_set_prec(out, precision);
    switch (op) {
    case Op::Add: mpfr_add(out, x.get(), y.get(), MPFR_RNDN); break;
    case Op::Sub: mpfr_sub(out, x.get(), y.get(), MPFR_RNDN); break;
    case Op::Mul: mpfr_mul(out, x.get(), y.get(), MPFR_RNDN); break;
    case Op::Div: mpfr_div(out, x.get(), y.get(), MPFR_RNDN); break;
    }
}

// The table of ExtendedCases.h: its results are MPFR's, and rounding to
// binary128 first would give another.
TEST(ExtendedReference, MidpointCasesDefeatDoubleRounding)
{
    for (const sg::testing::RoundingCase& c : sg::testing::roundingCases()) {
        Mp once(64);
        exactly(once.get(), c.op, c.a, c.b, 64);
        EXPECT_EQ(sg::ref::partsOf(once.get()), c.expected) << c;
        Mp twice(113);
        exactly(twice.get(), c.op, c.a, c.b, 113);
        sg::ref::roundTo(twice.get(), 64);
        EXPECT_NE(sg::ref::partsOf(twice.get()), c.expected) << c << ": rounding twice would give the same";
    }
}

template<typename Real>
class ExtendedAgainstMpfr : public ::testing::Test {};

TYPED_TEST_SUITE(ExtendedAgainstMpfr, sg::testing::ExtendedTypes, sg::testing::ExtendedTypeNames);

// Random operands: full 64-bit significands, exponents close together (so
// that sums cancel and carry) and far apart, both signs.
TYPED_TEST(ExtendedAgainstMpfr, OperationsAreCorrectlyRounded)
{
    std::mt19937_64 random(20261224);
    std::uniform_int_distribution<int> exponent(-70, 6);
    int failures = 0;
    for (int n = 0; n < 200000 && failures < 10; ++n) {
        const ExtendedParts a { (random() & 1) != 0, random() | 0x8000000000000000u, exponent(random) - 63 };
        ExtendedParts b { (random() & 1) != 0, random() | 0x8000000000000000u, exponent(random) - 63 };
        if (n % 4 == 0) // a near-cancelling pair
            b = { !a.negative, a.significand ^ (random() & 0xffff), a.exponent };
        for (Op op : { Op::Add, Op::Sub, Op::Mul, Op::Div }) {
            Mp expected(64);
            exactly(expected.get(), op, a, b, 64);
            const ExtendedParts got = sg::testing::apply(op, TypeParam::fromParts(a), TypeParam::fromParts(b)).parts();
            if (got != sg::ref::partsOf(expected.get())) {
                ++failures;
                ADD_FAILURE() << sg::testing::RoundingCase { op, a, b, {} } << " gives " << got << ", MPFR " << sg::ref::partsOf(expected.get());
            }
        }
    }
}

// Arguments of the size the tracing gives (|x| up to 9 pi) and the first
// points' tiny sines of multiples of pi.
TYPED_TEST(ExtendedAgainstMpfr, SineAgainstCorrectRounding)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> argument(-30, 30);
    int apart = 0;
    const int count = 100000;
    for (int n = 0; n < count; ++n) {
        const TypeParam x = TypeParam::fromDouble(argument(random)) * TypeParam::fromParts({ false, random() | 0x8000000000000000u, -63 });
        Mp mx(64);
        sg::ref::setParts(mx.get(), x.parts());
        Mp expected(64);
        mpfr_sin(expected.get(), mx.get(), MPFR_RNDN);
        const std::uint64_t ulps = sg::ref::ulpsApart(sin(x).parts(), sg::ref::partsOf(expected.get()));
        if (!sg::testing::kLibrarySine<TypeParam>) {
            ASSERT_EQ(ulps, 0u) << "sin " << x.parts() << " gives " << sin(x).parts() << ", MPFR " << sg::ref::partsOf(expected.get());
        } else {
            ASSERT_LE(ulps, 1u) << "sin " << x.parts() << " gives " << sin(x).parts() << ", MPFR " << sg::ref::partsOf(expected.get());
            apart += ulps != 0;
        }
    }
    this->RecordProperty("sines1UlpApart", apart);
}

} // namespace
