// SPDX-License-Identifier: MIT
#pragma once
// Operands whose exact result lies just beside a midpoint of the 64-bit grid,
// so close that the binary128 result is the midpoint itself: rounding that
// once more, ties to even, goes the wrong way. The expected results are the
// exact ones rounded once; ExtendedReferenceTest checks them against MPFR
// where it is installed, ExtendedTest checks the types against them everywhere.

#include "plot/Extended.h"

#include <ostream>
#include <vector>

namespace sg::testing {

enum class Op {
    Add,
    Sub,
    Mul,
    Div
};

struct RoundingCase {
    Op op;
    ExtendedParts a;
    ExtendedParts b;
    ExtendedParts expected;
};

inline const char* opName(Op op)
{
    switch (op) {
    case Op::Add: return "+";
    case Op::Sub: return "-";
    case Op::Mul: return "*";
    case Op::Div: return "/";
    }
    return "?";
}

inline ExtendedParts negated(ExtendedParts parts)
{
    parts.negative = !parts.negative;
    return parts;
}

template<typename Real>
Real apply(Op op, Real a, Real b)
{
    switch (op) {
    case Op::Add: return a + b;
    case Op::Sub: return a - b;
    case Op::Mul: return a * b;
    case Op::Div: return a / b;
    }
    return a;
}

// Each case also with a negative result (both operands negated for + and -,
// either one for x and /) and, for x and /, with both negated: the signs
// decide which way the exact error points.
inline std::vector<RoundingCase> roundingCases()
{
    const std::vector<RoundingCase> positive {
        // 1 + 0x8000000000000001p-127: 1 + 2^-64 + 2^-127, above the midpoint 1 + 2^-64.
        { Op::Add, { false, 0x8000000000000000u, -63 }, { false, 0x8000000000000001u, -127 }, { false, 0x8000000000000001u, -63 } },
        // (1 + 2^-62) - 0x8000000000000001p-127: 1 + 3 * 2^-64 - 2^-127, below the midpoint.
        { Op::Sub, { false, 0x8000000000000002u, -63 }, { false, 0x8000000000000001u, -127 }, { false, 0x8000000000000001u, -63 } },
        // (2^63 + p)(2^63 + q) 2^-126 with pq = 2^62 + 81: just above a midpoint.
        { Op::Mul, { false, 0x800000007ffd0009u, -63 }, { false, 0x8000000080030009u, -63 }, { false, 0x8000000100000013u, -63 } },
        // A 2^65 / B = M - 1 / B for the midpoint M: just below it.
        { Op::Div, { false, 0x6ba2e8ba2e8ba2f2u, 0 }, { false, 0x800000000000000bu, -65 }, { false, 0xd745d1745d1745d1u, 1 } },
    };
    std::vector<RoundingCase> cases = positive;
    for (const RoundingCase& c : positive) {
        const bool product = c.op == Op::Mul || c.op == Op::Div;
        cases.push_back({ c.op, negated(c.a), product ? c.b : negated(c.b), negated(c.expected) });
        if (product) {
            cases.push_back({ c.op, c.a, negated(c.b), negated(c.expected) });
            cases.push_back({ c.op, negated(c.a), negated(c.b), c.expected });
        }
    }
    return cases;
}

inline std::ostream& operator<<(std::ostream& out, const RoundingCase& c)
{
    const auto flags = out.flags();
    out << (c.a.negative ? "-" : "") << std::hex << "0x" << c.a.significand << std::dec << "p" << c.a.exponent << " "
        << opName(c.op) << " " << (c.b.negative ? "-" : "") << std::hex << "0x" << c.b.significand << std::dec << "p" << c.b.exponent;
    out.flags(flags);
    return out;
}

} // namespace sg::testing
