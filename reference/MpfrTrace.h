// SPDX-License-Identifier: MIT
#pragma once
// The tracing recomputed with GNU MPFR, an arbitrary-precision library that
// rounds every operation correctly: each step at 64 bits, or at 53 where the
// tracing stores the value as a double; the sine correctly rounded. It shares
// no code with the number types it checks (plot/Extended.h, SoftExtended.h),
// only the library with MpfrExtended. For the tests and the sweep command
// only: neither program includes it. The programs link MPFR only where
// MpfrExtended is their arithmetic, on targets whose long double is not the
// x87 format; on x86-64 and i386 they do not link it at all.
//
// A Change replaces one step by its double-precision form (or by another
// abscissa), so that a search can find the sizes where that step decides a
// point.

#include "plot/Canvas.h"
#include "plot/Extended.h"

#include <cstdint> // before mpfr.h, for its intmax_t functions
#include <ostream>

#include <mpfr.h>

#include <vector>

namespace sg::ref {

enum class Change {
    None,
    DoubleRow,          // (H div 2) - y sy in double
    DoubleSine,         // the sine of the abscissa rounded to a double, in double
    DoubleAbscissa,     // ((i dx) + lower) B in double
    EdgeAbscissa,       // the column's left edge, (-3 pi + (g + i) dx) B
    DoubleLimitColumns, // (limit + 3 pi) / dx in double, with 3 pi a double
};

inline const char* changeName(Change change)
{
    switch (change) {
    case Change::None: return "none";
    case Change::DoubleRow: return "double row";
    case Change::DoubleSine: return "double sine";
    case Change::DoubleAbscissa: return "double abscissa";
    case Change::EdgeAbscissa: return "column-edge abscissa";
    case Change::DoubleLimitColumns: return "double limit columns";
    }
    return "?";
}

class Mp {
public:
    explicit Mp(mpfr_prec_t precision = 64) { mpfr_init2(m_v, precision); }
    ~Mp() { mpfr_clear(m_v); }
    Mp(const Mp&) = delete;
    Mp& operator=(const Mp&) = delete;
    mpfr_ptr get() { return m_v; }
    mpfr_srcptr get() const { return m_v; }
    void setPrecision(mpfr_prec_t precision) { mpfr_set_prec(m_v, precision); }

private:
    mpfr_t m_v;
};

inline void setParts(mpfr_ptr out, const ExtendedParts& parts)
{
    mpfr_set_uj_2exp(out, parts.significand, parts.exponent, MPFR_RNDN);
    if (parts.negative)
        mpfr_neg(out, out, MPFR_RNDN);
}

// Normalised as the core's types give them: the significand's top bit set.
inline ExtendedParts partsOf(mpfr_srcptr value)
{
    ExtendedParts parts;
    parts.negative = mpfr_signbit(value) != 0;
    if (mpfr_zero_p(value))
        return parts;
    mpfr_exp_t exponent = 0;
    Mp scaled(64);
    mpfr_frexp(&exponent, scaled.get(), value, MPFR_RNDN); // 0.5 <= |scaled| < 1, exact at 64 bits
    mpfr_abs(scaled.get(), scaled.get(), MPFR_RNDN);
    mpfr_mul_2si(scaled.get(), scaled.get(), 64, MPFR_RNDN);
    parts.significand = mpfr_get_uj(scaled.get(), MPFR_RNDN);
    parts.exponent = static_cast<int>(exponent) - 64;
    return parts;
}

} // namespace sg::ref

namespace sg {

inline bool operator==(const ExtendedParts& l, const ExtendedParts& r)
{
    return l.significand == r.significand && (l.significand == 0 || (l.negative == r.negative && l.exponent == r.exponent));
}
inline bool operator!=(const ExtendedParts& l, const ExtendedParts& r) { return !(l == r); }

inline std::ostream& operator<<(std::ostream& out, const ExtendedParts& parts)
{
    const auto flags = out.flags();
    out << (parts.negative ? "-0x" : "0x") << std::hex << parts.significand << std::dec << "p" << parts.exponent;
    out.flags(flags);
    return out;
}

} // namespace sg

namespace sg::ref {

// Units in the last place between two 64-bit values of the same sign and binade
// or neighbouring binades; large where they are far apart.
inline std::uint64_t ulpsApart(const ExtendedParts& l, const ExtendedParts& r)
{
    if (l == r)
        return 0;
    if (l.negative != r.negative || l.significand == 0 || r.significand == 0)
        return UINT64_MAX;
    // Bring both to the smaller exponent.
    const ExtendedParts& big = l.exponent >= r.exponent ? l : r;
    const ExtendedParts& small = l.exponent >= r.exponent ? r : l;
    const int shift = big.exponent - small.exponent;
    if (shift > 1)
        return UINT64_MAX;
    __extension__ typedef unsigned __int128 Wide;
    const Wide a = Wide(big.significand) << shift;
    const Wide b = Wide(small.significand);
    const Wide d = a > b ? a - b : b - a;
    return d > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(d);
}

// Rounds to the precision given, from a value already in `value`.
inline void roundTo(mpfr_ptr value, mpfr_prec_t precision)
{
    mpfr_prec_round(value, precision, MPFR_RNDN);
}

// pi times k, correctly rounded to the precision given.
inline void piTimes(mpfr_ptr out, int k, mpfr_prec_t precision)
{
    Mp pi(256);
    mpfr_const_pi(pi.get(), MPFR_RNDN);
    mpfr_mul_si(pi.get(), pi.get(), k, MPFR_RNDN);
    mpfr_set_prec(out, precision);
    mpfr_set(out, pi.get(), MPFR_RNDN);
}

// rnd((H div 2) - y sy) at 64 bits, for a row scale found before.
inline int rowAt(double y, int height, double rowScale)
{
    thread_local Mp value(64);
    mpfr_set_d(value.get(), y, MPFR_RNDN);
    mpfr_mul_d(value.get(), value.get(), rowScale, MPFR_RNDN);
    mpfr_si_sub(value.get(), height / 2, value.get(), MPFR_RNDN);
    mpfr_rint(value.get(), value.get(), MPFR_RNDN);
    return static_cast<int>(mpfr_get_si(value.get(), MPFR_RNDN));
}

// One step of a curve as the reference finds it.
struct Step {
    ExtendedParts abscissa;
    ExtendedParts sine;
    double y = 0;
    ExtendedParts rowValue;
    int row = 0;
};

// The reference tracing for one picture-area size.
class Trace {
public:
    Trace(int width, int height, Change change = Change::None)
        : m_height(height)
        , m_change(change)
    {
        piTimes(m_threePi.get(), 3, 64);
        piTimes(m_sixPi.get(), 6, 64);
        piTimes(m_threePiDouble.get(), 3, 53);
        // dx = 6 pi / W at 64 bits, then stored as a double.
        mpfr_div_si(m_a.get(), m_sixPi.get(), width, MPFR_RNDN);
        m_dx = mpfr_get_d(m_a.get(), MPFR_RNDN);
        mpfr_set_si(m_a.get(), height, MPFR_RNDN);
        mpfr_div_si(m_a.get(), m_a.get(), 6, MPFR_RNDN);
        m_sy = mpfr_get_d(m_a.get(), MPFR_RNDN);
    }

    double columnWidth() const { return m_dx; }
    double rowScale() const { return m_sy; }
    Change change() const { return m_change; }

    // trunc((limit + 3 pi) / dx)
    int column(double limit)
    {
        const bool inDouble = m_change == Change::DoubleLimitColumns;
        const mpfr_prec_t p = inDouble ? 53 : 64;
        m_a.setPrecision(p);
        mpfr_set_d(m_a.get(), limit, MPFR_RNDN);
        mpfr_add(m_a.get(), m_a.get(), inDouble ? m_threePiDouble.get() : m_threePi.get(), MPFR_RNDN);
        mpfr_div_d(m_a.get(), m_a.get(), m_dx, MPFR_RNDN);
        const long column = mpfr_get_si(m_a.get(), MPFR_RNDZ);
        m_a.setPrecision(64);
        return static_cast<int>(column);
    }

    // The abscissa of point i of a curve whose first column is g.
    ExtendedParts abscissa(std::int64_t i, int b, double lower, int g)
    {
        const mpfr_prec_t p = m_change == Change::DoubleAbscissa ? 53 : 64;
        m_a.setPrecision(p);
        if (i == 0) {
            mpfr_set_d(m_a.get(), lower, MPFR_RNDN);
            mpfr_mul_si(m_a.get(), m_a.get(), b, MPFR_RNDN);
        } else if (m_change == Change::EdgeAbscissa) {
            mpfr_set_si(m_a.get(), static_cast<long>(g + i), MPFR_RNDN);
            mpfr_mul_d(m_a.get(), m_a.get(), m_dx, MPFR_RNDN);
            mpfr_sub(m_a.get(), m_a.get(), m_threePi.get(), MPFR_RNDN);
            mpfr_mul_si(m_a.get(), m_a.get(), b, MPFR_RNDN);
        } else {
            mpfr_set_si(m_a.get(), static_cast<long>(i), MPFR_RNDN);
            mpfr_mul_d(m_a.get(), m_a.get(), m_dx, MPFR_RNDN);
            mpfr_add_d(m_a.get(), m_a.get(), lower, MPFR_RNDN);
            mpfr_mul_si(m_a.get(), m_a.get(), b, MPFR_RNDN);
        }
        const ExtendedParts parts = partsOf(m_a.get());
        m_a.setPrecision(64);
        return parts;
    }

    // sin(x) correctly rounded to 64 bits (or, changed, to a double from x as a double).
    ExtendedParts sine(const ExtendedParts& x)
    {
        setParts(m_a.get(), x);
        if (m_change == Change::DoubleSine) {
            Mp argument(53);
            mpfr_set(argument.get(), m_a.get(), MPFR_RNDN);
            Mp value(53);
            mpfr_sin(value.get(), argument.get(), MPFR_RNDN);
            return partsOf(value.get());
        }
        mpfr_sin(m_b.get(), m_a.get(), MPFR_RNDN);
        return partsOf(m_b.get());
    }

    // sine A at 64 bits, stored as a double.
    double y(const ExtendedParts& sine, int a)
    {
        setParts(m_a.get(), sine);
        mpfr_mul_si(m_a.get(), m_a.get(), a, MPFR_RNDN);
        return mpfr_get_d(m_a.get(), MPFR_RNDN);
    }

    // (H div 2) - y sy, each operation at 64 bits.
    ExtendedParts rowValue(double y)
    {
        const mpfr_prec_t p = m_change == Change::DoubleRow ? 53 : 64;
        m_a.setPrecision(p);
        mpfr_set_d(m_a.get(), y, MPFR_RNDN);
        mpfr_mul_d(m_a.get(), m_a.get(), m_sy, MPFR_RNDN);
        mpfr_si_sub(m_a.get(), m_height / 2, m_a.get(), MPFR_RNDN);
        const ExtendedParts parts = partsOf(m_a.get());
        m_a.setPrecision(64);
        return parts;
    }

    // Rounded to the nearest integer, ties to even.
    int row(const ExtendedParts& rowValue)
    {
        setParts(m_a.get(), rowValue);
        mpfr_rint(m_a.get(), m_a.get(), MPFR_RNDN);
        return static_cast<int>(mpfr_get_si(m_a.get(), MPFR_RNDN));
    }

    Step step(std::int64_t i, int a, int b, double lower, int g)
    {
        Step s;
        s.abscissa = abscissa(i, b, lower, g);
        s.sine = sine(s.abscissa);
        s.y = y(s.sine, a);
        s.rowValue = rowValue(s.y);
        s.row = row(s.rowValue);
        return s;
    }

    std::vector<Point> points(int a, int b, double lower, double upper)
    {
        const int g = column(lower);
        const int h = column(upper);
        std::vector<Point> result;
        result.push_back({ g, step(0, a, b, lower, g).row });
        for (std::int64_t i = 1; i <= static_cast<std::int64_t>(h) - g - 1; ++i)
            result.push_back({ static_cast<int>(g + i), step(i, a, b, lower, g).row });
        return result;
    }

private:
    int m_height;
    Change m_change;
    Mp m_threePi;
    Mp m_sixPi;
    Mp m_threePiDouble { 53 };
    Mp m_a;
    Mp m_b;
    double m_dx = 0;
    double m_sy = 0;
};

} // namespace sg::ref
