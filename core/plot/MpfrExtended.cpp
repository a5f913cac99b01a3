// SPDX-License-Identifier: MIT
// The 64-bit-significand type done by GNU MPFR (Extended.h says why it
// rounds as the x87 does).
#include "plot/Extended.h"

#include <cmath>
#include <cstdint> // before mpfr.h, for its intmax_t functions
#include <limits>

#include <mpfr.h>

namespace sg {

static_assert(GMP_NAIL_BITS == 0, "a limb's bits are all significand bits");
static_assert(GMP_NUMB_BITS == 64 || GMP_NUMB_BITS == 32, "a 64-bit significand is one or two limbs");

using Value = MpfrExtended::Value;
using Kind = MpfrExtended::Kind;

struct MpfrAccess {
    static const Value& value(const MpfrExtended& v) { return v.m_v; }
    static MpfrExtended make(const Value& v) { return MpfrExtended(v); }
};

namespace {

constexpr mpfr_prec_t kPrecision = 64;
constexpr int kLimbs = 64 / GMP_NUMB_BITS;
// The x87 format in MPFR's terms (a value is 0.1bbb... * 2^exponent): its
// normal numbers have exponents -16381..16384, its subnormals go down to
// 2^-16445, whose exponent is -16444.
constexpr mpfr_exp_t kMinNormalExponent = -16381;
constexpr mpfr_exp_t kMinExponent = -16444;
constexpr mpfr_exp_t kMaxExponent = 16384;

// An MPFR number of 64 bits whose significand lives in the object itself, so
// that no operation allocates.
class Number {
public:
    Number()
    {
        mpfr_custom_init(m_limbs, kPrecision);
        mpfr_custom_init_set(m_x, MPFR_ZERO_KIND, 0, kPrecision, m_limbs);
    }
    explicit Number(const Value& v)
    {
        mpfr_custom_init(m_limbs, kPrecision);
        int kind = MPFR_ZERO_KIND;
        switch (v.kind) {
        case Kind::Zero: kind = MPFR_ZERO_KIND; break;
        case Kind::Finite: kind = MPFR_REGULAR_KIND; break;
        case Kind::Infinite: kind = MPFR_INF_KIND; break;
        case Kind::NaN: kind = MPFR_NAN_KIND; break;
        }
        if (v.kind == Kind::Finite) {
            for (int i = 0; i < kLimbs; ++i)
                m_limbs[i] = static_cast<mp_limb_t>(v.significand >> (i * GMP_NUMB_BITS));
        }
        mpfr_custom_init_set(m_x, v.negative && v.kind != Kind::NaN ? -kind : kind, v.exponent, kPrecision, m_limbs);
    }
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;

    mpfr_ptr get() { return m_x; }
    mpfr_srcptr get() const { return m_x; }

    Value value() const
    {
        Value v;
        const int kind = mpfr_custom_get_kind(m_x);
        v.negative = kind < 0;
        switch (kind < 0 ? -kind : kind) {
        case MPFR_NAN_KIND:
            v.kind = Kind::NaN;
            v.negative = false;
            break;
        case MPFR_INF_KIND: v.kind = Kind::Infinite; break;
        case MPFR_ZERO_KIND: v.kind = Kind::Zero; break;
        default:
            v.kind = Kind::Finite;
            v.exponent = static_cast<std::int32_t>(mpfr_custom_get_exp(m_x));
            const auto* limbs = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(m_x));
            for (int i = 0; i < kLimbs; ++i)
                v.significand |= static_cast<std::uint64_t>(limbs[i]) << (i * GMP_NUMB_BITS);
            break;
        }
        return v;
    }

private:
    mp_limb_t m_limbs[kLimbs];
    mpfr_t m_x;
};

// A correctly rounded 64-bit result, with MPFR's sign of its error, made
// what the x87 gives: unchanged where it is a normal number of the format,
// else rounded again into the format's range. The exponent range is MPFR's
// per thread and other code may rely on it, so it is set only for that and
// then put back.
MpfrExtended inFormat(Number& result, int ternary)
{
    mpfr_ptr x = result.get();
    if (mpfr_regular_p(x) && (mpfr_get_exp(x) < kMinNormalExponent || mpfr_get_exp(x) > kMaxExponent)) {
        const mpfr_exp_t emin = mpfr_get_emin();
        const mpfr_exp_t emax = mpfr_get_emax();
        mpfr_set_emin(kMinExponent);
        mpfr_set_emax(kMaxExponent);
        ternary = mpfr_check_range(x, ternary, MPFR_RNDN);
        mpfr_subnormalize(x, ternary, MPFR_RNDN);
        mpfr_set_emin(emin);
        mpfr_set_emax(emax);
    }
    return MpfrAccess::make(result.value());
}

template<typename Operation>
MpfrExtended binary(const MpfrExtended& l, const MpfrExtended& r, Operation operation)
{
    const Number a(MpfrAccess::value(l));
    const Number b(MpfrAccess::value(r));
    Number result;
    const int ternary = operation(result.get(), a.get(), b.get(), MPFR_RNDN);
    return inFormat(result, ternary);
}

// |magnitude| * 2^(exponent - 64) with the top bit brought up; exact.
Value finite(bool negative, std::uint64_t magnitude, int exponent)
{
    Value v;
    v.negative = negative;
    if (magnitude == 0)
        return v;
    while ((magnitude >> 63) == 0) {
        magnitude <<= 1;
        --exponent;
    }
    v.kind = Kind::Finite;
    v.significand = magnitude;
    v.exponent = exponent;
    return v;
}

} // namespace

MpfrExtended MpfrExtended::fromInt(std::int64_t v)
{
    const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    return MpfrExtended(finite(v < 0, magnitude, 64));
}

MpfrExtended MpfrExtended::fromDouble(double v)
{
    Value value;
    value.negative = std::signbit(v);
    if (std::isnan(v)) {
        value.kind = Kind::NaN;
        value.negative = false;
        return MpfrExtended(value);
    }
    if (std::isinf(v)) {
        value.kind = Kind::Infinite;
        return MpfrExtended(value);
    }
    if (v == 0)
        return MpfrExtended(value);
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(v), &exponent); // 0.5 <= fraction < 1, 53 bits
    return MpfrExtended(finite(value.negative, static_cast<std::uint64_t>(std::ldexp(fraction, 64)), exponent));
}

MpfrExtended MpfrExtended::fromParts(const ExtendedParts& parts)
{
    return MpfrExtended(finite(parts.negative, parts.significand, parts.exponent + 64));
}

ExtendedParts MpfrExtended::parts() const
{
    ExtendedParts parts;
    parts.negative = m_v.negative;
    if (m_v.kind == Kind::Finite) {
        parts.significand = m_v.significand;
        parts.exponent = m_v.exponent - 64;
    }
    return parts;
}

MpfrExtended operator+(MpfrExtended l, MpfrExtended r) { return binary(l, r, mpfr_add); }
MpfrExtended operator-(MpfrExtended l, MpfrExtended r) { return binary(l, r, mpfr_sub); }
MpfrExtended operator*(MpfrExtended l, MpfrExtended r) { return binary(l, r, mpfr_mul); }
MpfrExtended operator/(MpfrExtended l, MpfrExtended r) { return binary(l, r, mpfr_div); }

MpfrExtended sin(MpfrExtended v)
{
    const Number x(v.m_v);
    Number result;
    const int ternary = mpfr_sin(result.get(), x.get(), MPFR_RNDN);
    return inFormat(result, ternary);
}

double MpfrExtended::toDouble() const
{
    const Number x(m_v);
    return mpfr_get_d(x.get(), MPFR_RNDN); // one rounding, ties to even, subnormals too
}

bool MpfrExtended::fitsInt64() const
{
    // |v| < 2^63: a finite value below 2^exponent with exponent <= 63.
    return m_v.kind == Kind::Zero || (m_v.kind == Kind::Finite && m_v.exponent <= 63);
}

std::int64_t MpfrExtended::truncated() const
{
    if (m_v.kind != Kind::Finite || m_v.exponent <= 0)
        return 0;
    const std::uint64_t whole = m_v.significand >> (64 - m_v.exponent);
    return m_v.negative ? static_cast<std::int64_t>(0 - whole) : static_cast<std::int64_t>(whole);
}

std::int64_t MpfrExtended::roundedToEven() const
{
    if (m_v.kind != Kind::Finite || m_v.exponent < 0) // |v| < 1/2
        return 0;
    if (m_v.exponent > 63)
        return std::numeric_limits<std::int64_t>::min();
    const int shift = 64 - m_v.exponent; // 1..64 bits below the point
    const std::uint64_t whole = shift == 64 ? 0 : m_v.significand >> shift;
    const std::uint64_t fraction = shift == 64 ? m_v.significand : m_v.significand & ((std::uint64_t(1) << shift) - 1);
    const std::uint64_t half = std::uint64_t(1) << (shift - 1);
    const std::uint64_t rounded = whole + ((fraction > half || (fraction == half && (whole & 1) != 0)) ? 1 : 0);
    // Beyond the range the x87 gives its "integer indefinite", as llrint does.
    if (rounded > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::min();
    return m_v.negative ? -static_cast<std::int64_t>(rounded) : static_cast<std::int64_t>(rounded);
}

bool MpfrExtended::operator==(MpfrExtended other) const
{
    const Value& l = m_v;
    const Value& r = other.m_v;
    if (l.kind == Kind::NaN || r.kind == Kind::NaN)
        return false;
    if (l.kind == Kind::Zero || r.kind == Kind::Zero)
        return l.kind == r.kind; // +0 == -0
    return l.kind == r.kind && l.negative == r.negative
        && (l.kind == Kind::Infinite || (l.significand == r.significand && l.exponent == r.exponent));
}

} // namespace sg
