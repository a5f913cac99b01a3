// SPDX-License-Identifier: MIT
#include "SoftExtended.h"

#include "Error.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <math.h>

namespace sg {

#if defined(SINEGRAPH_SOFT_EXTENDED)

namespace {

using Storage = SoftExtended::Storage;
__extension__ typedef unsigned __int128 Bits;

static_assert(sizeof(Storage) == sizeof(Bits), "binary128 is 16 bytes");

// The binary128 layout: 1 sign bit, 15 exponent bits, 112 fraction bits. A
// 64-bit significand keeps the implicit bit and the top 63 fraction bits, so
// the 49 low fraction bits go.
constexpr int kDropped = 49;
constexpr Bits kDroppedMask = (Bits(1) << kDropped) - 1;
constexpr Bits kHalf = Bits(1) << (kDropped - 1);
constexpr Bits kSignBit = Bits(1) << 127;
constexpr int kFractionBits = 112;
constexpr int kExponentBias = 16383;

Bits bitsOf(Storage v)
{
    Bits bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

Storage fromBits(Bits bits)
{
    Storage v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

bool finite(Bits magnitude)
{
    return (magnitude >> kFractionBits) != 0x7fff;
}

int signOf(Storage v)
{
    return (v > 0) - (v < 0);
}

// Rounds a binary128 result to a 64-bit significand. errorSign() gives the
// sign of (exact result - r); it is asked only when r lies on a midpoint.
template<typename ErrorSign>
Storage round64(Storage r, ErrorSign errorSign)
{
    const Bits bits = bitsOf(r);
    Bits magnitude = bits & ~kSignBit;
    if (!finite(magnitude))
        return r;
    const Bits dropped = magnitude & kDroppedMask;
    if (dropped == 0)
        return r;
    magnitude -= dropped;
    bool up = dropped > kHalf;
    if (dropped == kHalf) {
        const bool negative = (bits & kSignBit) != 0;
        const int towardLarger = negative ? -errorSign() : errorSign();
        up = towardLarger > 0 || (towardLarger == 0 && ((magnitude >> kDropped) & 1) != 0);
    }
    if (up)
        magnitude += Bits(1) << kDropped; // a carry into the exponent is right
    return fromBits(magnitude | (bits & kSignBit));
}

Storage exactly(Storage r)
{
    return round64(r, [] { return 0; });
}

#if LDBL_MANT_DIG != 113
// The C library's binary128 functions, under names of our own: not every
// compiler sees the library's declarations of them.
extern "C" Storage sinegraphSinF128(Storage) __asm__("sinf128");
extern "C" Storage sinegraphFmaF128(Storage, Storage, Storage) __asm__("fmaf128");
#endif

Storage sine128(Storage v)
{
#if LDBL_MANT_DIG == 113
    return sinl(v);
#else
    return sinegraphSinF128(v);
#endif
}

Storage fma128(Storage a, Storage b, Storage c)
{
#if LDBL_MANT_DIG == 113
    return fmal(a, b, c);
#else
    return sinegraphFmaF128(a, b, c);
#endif
}

} // namespace

SoftExtended SoftExtended::fromInt(std::int64_t v)
{
    return SoftExtended(static_cast<Storage>(v)); // 64 bits fit into 113
}

SoftExtended SoftExtended::fromDouble(double v)
{
    return SoftExtended(static_cast<Storage>(v));
}

SoftExtended SoftExtended::fromParts(const ExtendedParts& parts)
{
    Storage magnitude = static_cast<Storage>(parts.significand);
    // Scaling by powers of two is exact; done in steps so that no factor overflows.
    int exponent = parts.exponent;
    while (exponent > 0) {
        const int step = exponent > 1000 ? 1000 : exponent;
        magnitude *= static_cast<Storage>(std::ldexp(1.0, step));
        exponent -= step;
    }
    while (exponent < 0) {
        const int step = exponent < -1000 ? -1000 : exponent;
        magnitude *= static_cast<Storage>(std::ldexp(1.0, step));
        exponent -= step;
    }
    return SoftExtended(parts.negative ? -magnitude : magnitude);
}

ExtendedParts SoftExtended::parts() const
{
    ExtendedParts parts;
    const Bits bits = bitsOf(m_v);
    parts.negative = (bits & kSignBit) != 0;
    const Bits magnitude = bits & ~kSignBit;
    if (magnitude == 0)
        return parts;
    const int biased = static_cast<int>(magnitude >> kFractionBits);
    Bits significand = magnitude & ((Bits(1) << kFractionBits) - 1);
    if (biased != 0)
        significand |= Bits(1) << kFractionBits;
    int exponent = (biased != 0 ? biased : 1) - kExponentBias - kFractionBits;
    // Our values keep at most 64 significant bits; drop the trailing zeros.
    while (significand >> 64 != 0) {
        significand >>= 1;
        ++exponent;
    }
    parts.significand = static_cast<std::uint64_t>(significand);
    parts.exponent = exponent;
    return parts;
}

SoftExtended operator+(SoftExtended l, SoftExtended r)
{
    const Storage a = l.m_v;
    const Storage b = r.m_v;
    const Storage s = a + b;
    return SoftExtended(round64(s, [&] {
        // TwoSum: the exact error of the binary128 sum.
        const Storage bb = s - a;
        const Storage error = (a - (s - bb)) + (b - bb);
        return signOf(error);
    }));
}

SoftExtended operator-(SoftExtended l, SoftExtended r)
{
    return l + SoftExtended(-r.m_v);
}

SoftExtended operator*(SoftExtended l, SoftExtended r)
{
    const Storage a = l.m_v;
    const Storage b = r.m_v;
    const Storage p = a * b;
    return SoftExtended(round64(p, [&] { return signOf(fma128(a, b, -p)); }));
}

SoftExtended operator/(SoftExtended l, SoftExtended r)
{
    const Storage a = l.m_v;
    const Storage b = r.m_v;
    const Storage q = a / b;
    // a = q b + remainder exactly, so the exact quotient is q + remainder / b.
    return SoftExtended(round64(q, [&] { return signOf(fma128(-q, b, a)) * signOf(b); }));
}

std::uint64_t SoftExtended::midpointDistance(Storage value)
{
    const Bits dropped = bitsOf(value) & kDroppedMask;
    return static_cast<std::uint64_t>(dropped > kHalf ? dropped - kHalf : kHalf - dropped);
}

SoftExtended SoftExtended::roundSine(Storage sine)
{
    if (finite(bitsOf(sine) & ~kSignBit) && midpointDistance(sine) <= static_cast<std::uint64_t>(kSineMargin)) {
        char text[120];
        std::snprintf(text, sizeof text, "The sine %.36Lg lies too close to a rounding boundary of the tracing",
            static_cast<long double>(sine));
        throw Error(text);
    }
    return SoftExtended(exactly(sine));
}

SoftExtended::Storage SoftExtended::binarySine(SoftExtended v)
{
    return sine128(v.m_v);
}

SoftExtended sin(SoftExtended v)
{
    return SoftExtended::roundSine(sine128(v.m_v));
}

double SoftExtended::toDouble() const
{
    return static_cast<double>(m_v); // one rounding: the value has 64 bits
}

bool SoftExtended::fitsInt64() const
{
    const Storage limit = static_cast<Storage>(0x1p63);
    return m_v > -limit && m_v < limit;
}

std::int64_t SoftExtended::truncated() const
{
    return static_cast<std::int64_t>(m_v);
}

std::int64_t SoftExtended::roundedToEven() const
{
    const std::int64_t whole = static_cast<std::int64_t>(m_v);
    const Storage fraction = m_v - static_cast<Storage>(whole); // exact
    const Storage half = static_cast<Storage>(0.5);
    std::int64_t step = 0;
    if (fraction > half || (fraction == half && (whole & 1) != 0))
        step = 1;
    else if (fraction < -half || (fraction == -half && (whole & 1) != 0))
        step = -1;
    // Beyond the range the x87 gives its "integer indefinite", as llrint does.
    if ((step > 0 && whole == std::numeric_limits<std::int64_t>::max())
        || (step < 0 && whole == std::numeric_limits<std::int64_t>::min()))
        return std::numeric_limits<std::int64_t>::min();
    return whole + step;
}

bool SoftExtended::operator==(SoftExtended other) const
{
    return m_v == other.m_v;
}

#endif

} // namespace sg
