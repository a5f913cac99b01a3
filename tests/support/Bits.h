// SPDX-License-Identifier: MIT
#pragma once
// The bit pattern of a double, for comparing values exactly and printing
// them so that a failure shows which bits differ.

#include <cstdint>
#include <cstring>

namespace sg::testing {

inline std::uint64_t bitsOf(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace sg::testing
