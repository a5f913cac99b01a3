// SPDX-License-Identifier: MIT
#pragma once
// A third implementation of the tracing's number type (plot/Extended.h), to
// compare the programs' two with: a binary128 value (long double where it is
// binary128, __float128 otherwise), each result rounded once more to a 64-bit
// significand. That second rounding is wrong only when the binary128 result
// lies exactly on a midpoint of the 64-bit grid; then the exact error of the
// operation (TwoSum for + and -, a fused multiply-add for x and for the
// remainder of /) decides the direction.
//
// Its operations give the bits of the other two. Its sine is the binary128
// sine rounded to 64 bits, which is the correctly rounded sine unless the
// binary128 result lies too close to a 64-bit midpoint to tell, and then it
// throws Error. Its subnormal results are not rounded as the x87 rounds them.
//
// Only the tests, the sweep and the benchmarks use it; the programs use MPFR
// where the x87 format is missing, which costs 1.3 times this type on x86-64
// and 2.4 times under qemu-user for 64-bit Arm (bench/type_cost.cpp) and
// needs neither the midpoint logic nor the sine's refusal.

#include "plot/Extended.h"
#include "plot/SineTrace.h"

#include <cfloat>
#include <cstdint>

// The type works on the format's bits as a 128-bit integer.
#if (LDBL_MANT_DIG == 113 || defined(__SIZEOF_FLOAT128__)) && defined(__SIZEOF_INT128__)
#define SINEGRAPH_SOFT_EXTENDED 1
#endif

#if defined(SINEGRAPH_SOFT_EXTENDED)

namespace sg {

class SoftExtended {
public:
#if LDBL_MANT_DIG == 113
    using Storage = long double;
#else
    using Storage = __float128;
#endif

    SoftExtended() = default;
    // sin() throws Error where the binary128 sine is too close to a 64-bit midpoint.
    SINEGRAPH_EXTENDED_OPERATIONS(SoftExtended)

    // The binary128 sine's result rounded to 64 bits, or Error when it lies
    // within kSineMargin binary128 units of a 64-bit midpoint.
    static SoftExtended roundSine(Storage sine);
    // A bound on the error of the binary128 sine, in its last place, with room to spare.
    static constexpr int kSineMargin = 16;
    // How far a binary128 value lies from the nearest 64-bit midpoint, in
    // binary128 units in the last place (0 on a midpoint, 2^48 on a 64-bit value).
    static std::uint64_t midpointDistance(Storage value);
    // The binary128 sine itself, before the rounding to 64 bits.
    static Storage binarySine(SoftExtended v);

private:
    explicit SoftExtended(Storage v)
        : m_v(v)
    {
    }
    Storage m_v = 0;
};

// In SoftSineTrace.cpp.
extern template class SineTracer<SoftExtended>;

} // namespace sg

#endif
