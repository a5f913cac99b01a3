// SPDX-License-Identifier: MIT
#pragma once
// The number type of the tracing: a binary floating-point value with a 64-bit
// significand, every operation rounded to nearest, ties to even, as the x87
// unit does it. The programs have two implementations of one interface:
//
//   NativeExtended  long double where it is the x87 format (x86-64, i386):
//                   the hardware does the work.
//   MpfrExtended    GNU MPFR at a precision of 64 bits (MpfrExtended.cpp):
//                   every operation and the sine correctly rounded by the
//                   library itself, for targets without the x87 format.
//
// Extended is the one the build uses: the native type where it exists, MPFR
// elsewhere. Both give the same bits for every operation; the sine alone may
// differ: the native one is the C library's sinl (within one unit in the last
// place), MPFR's is correctly rounded. A third implementation, on binary128,
// is kept with the tests to compare these with (reference/SoftExtended.h);
// the x87 builds compile MPFR's there too, for the same purpose.
//
// Values are finite and normal or zero throughout the tracing. Subnormal
// results are rounded as the x87 rounds them by both types.

#include <cfloat>
#include <cmath>
#include <cstdint>

#if defined(__FAST_MATH__)
#error "the traced pixels depend on exact IEEE arithmetic: never build sinegraph with -ffast-math"
#endif

#if LDBL_MANT_DIG == 64
#define SINEGRAPH_NATIVE_EXTENDED 1
#endif
// SINEGRAPH_MPFR_EXTENDED comes from the build where GNU MPFR is linked, and
// SINEGRAPH_EXTENDED_IS_MPFR where it is the build's type.
#if !defined(SINEGRAPH_NATIVE_EXTENDED) && !defined(SINEGRAPH_EXTENDED_IS_MPFR)
#error "sinegraph needs long double in the x87 format or GNU MPFR for its 64-bit-significand arithmetic; this build has neither"
#endif

namespace sg {

// A value as sign, significand and exponent: (-1)^negative * significand *
// 2^exponent. Zero has a significand of 0 and keeps its sign. Exact for every
// value of every type.
struct ExtendedParts {
    bool negative = false;
    std::uint64_t significand = 0;
    int exponent = 0;
};

// The interface of a type whose operations are compiled out of line, in a
// source file of its own; NativeExtended has the same one, inline.
#define SINEGRAPH_EXTENDED_OPERATIONS(Type)            \
    static Type fromInt(std::int64_t v);               \
    static Type fromDouble(double v);                  \
    /* significand * 2^exponent, exact */              \
    static Type fromParts(const ExtendedParts& parts); \
    ExtendedParts parts() const;                       \
                                                       \
    friend Type operator+(Type l, Type r);             \
    friend Type operator-(Type l, Type r);             \
    friend Type operator*(Type l, Type r);             \
    friend Type operator/(Type l, Type r);             \
    friend Type sin(Type v);                           \
                                                       \
    double toDouble() const;                           \
    bool fitsInt64() const;                            \
    std::int64_t truncated() const;                    \
    std::int64_t roundedToEven() const;                \
                                                       \
    bool operator==(Type other) const;

#if defined(SINEGRAPH_NATIVE_EXTENDED)

class NativeExtended {
public:
    NativeExtended() = default;
    static NativeExtended fromInt(std::int64_t v) { return NativeExtended(static_cast<long double>(v)); }
    static NativeExtended fromDouble(double v) { return NativeExtended(static_cast<long double>(v)); }
    // significand * 2^exponent, exact.
    static NativeExtended fromParts(const ExtendedParts& parts)
    {
        const long double magnitude = std::ldexp(static_cast<long double>(parts.significand), parts.exponent);
        return NativeExtended(parts.negative ? -magnitude : magnitude);
    }
    ExtendedParts parts() const;

    friend NativeExtended operator+(NativeExtended l, NativeExtended r) { return NativeExtended(l.m_v + r.m_v); }
    friend NativeExtended operator-(NativeExtended l, NativeExtended r) { return NativeExtended(l.m_v - r.m_v); }
    friend NativeExtended operator*(NativeExtended l, NativeExtended r) { return NativeExtended(l.m_v * r.m_v); }
    friend NativeExtended operator/(NativeExtended l, NativeExtended r) { return NativeExtended(l.m_v / r.m_v); }
    friend NativeExtended sin(NativeExtended v) { return NativeExtended(std::sin(v.m_v)); }

    // Rounded once to a double. Where doubles are evaluated in the x87's
    // registers (FLT_EVAL_METHOD 2: i386 without SSE2, Debian's baseline)
    // C++ does not promise that a conversion rounds at once (g++ 12 has no
    // -fexcess-precision=standard for C++), so a store to memory does it:
    // targeted, unlike -ffloat-store, and without -mfpmath=sse's SSE2.
    double toDouble() const
    {
#if FLT_EVAL_METHOD != 0
        volatile double stored = static_cast<double>(m_v);
        return stored;
#else
        return static_cast<double>(m_v);
#endif
    }
    // Inside the range of a 64-bit integer; false for NaN.
    bool fitsInt64() const { return m_v > -0x1p63L && m_v < 0x1p63L; }
    // Toward zero, and to nearest with ties to even; both expect fitsInt64().
    std::int64_t truncated() const { return static_cast<std::int64_t>(m_v); }
    std::int64_t roundedToEven() const { return std::llrint(m_v); }

    bool operator==(NativeExtended other) const { return m_v == other.m_v; }

private:
    explicit NativeExtended(long double v)
        : m_v(v)
    {
    }
    long double m_v = 0;
};

#endif

#if defined(SINEGRAPH_MPFR_EXTENDED)

// A 64-bit MPFR number kept by value (MPFR's own numbers live on the heap):
// each operation copies its operands into MPFR numbers on the stack, and the
// result back. Why its results are the x87's, bit for bit:
// - MPFR rounds every operation and its sine correctly to the precision of
//   the result, here 64 bits, to nearest with ties to even (MPFR_RNDN):
//   that is the x87's rule, with its precision control at 64 bits, for every
//   result that is a normal number of the format.
// - MPFR's exponent range is much wider than the format's, so a result can
//   only differ where the format has no normal number for it: above 2^16384
//   (the x87 gives infinity) or below 2^-16382 (it gives a subnormal, with
//   fewer bits, or zero). There the range is narrowed to the format's, whose
//   smallest subnormal is 2^-16445, and mpfr_check_range followed by
//   mpfr_subnormalize round the result once more, told which way the first
//   rounding went, so the second rounding is the one rounding of the exact
//   value: MPFR's documented way of emulating a format's subnormals.
// - Integers and doubles enter exactly (64 and 53 bits fit), integers are
//   taken out by truncation or by rounding to nearest with ties to even of
//   the exact 64-bit value, and a double by one rounding to nearest (ties to
//   even), as the x87 stores one.
// The tests compare it with NativeExtended where that exists, with MPFR's own
// reference at other precisions, and its traced points with the x86-64 build's.
// MPFR keeps its exponent range and caches per thread (Debian builds it
// thread-safe), so threads may trace side by side.
class MpfrExtended {
public:
    MpfrExtended() = default;
    SINEGRAPH_EXTENDED_OPERATIONS(MpfrExtended)

    enum class Kind : unsigned char {
        Zero,
        Finite,
        Infinite,
        NaN
    };
    // MPFR's form of the value: significand (its top bit set) * 2^(exponent - 64).
    struct Value {
        Kind kind = Kind::Zero;
        bool negative = false;
        std::uint64_t significand = 0;
        std::int32_t exponent = 0;
    };

private:
    explicit MpfrExtended(const Value& v)
        : m_v(v)
    {
    }
    friend struct MpfrAccess;
    Value m_v;
};

#endif

#if defined(SINEGRAPH_NATIVE_EXTENDED)
using Extended = NativeExtended;
#else
using Extended = MpfrExtended;
#endif

} // namespace sg
