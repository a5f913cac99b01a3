// SPDX-License-Identifier: MIT
#include "plot/Extended.h"

#include <cmath>

namespace sg {

#if defined(SINEGRAPH_NATIVE_EXTENDED)

ExtendedParts NativeExtended::parts() const
{
    ExtendedParts parts;
    parts.negative = std::signbit(m_v);
    if (m_v == 0)
        return parts;
    int exponent = 0;
    const long double fraction = std::frexp(m_v, &exponent); // 0.5 <= |fraction| < 1
    parts.negative = fraction < 0;
    parts.significand = static_cast<std::uint64_t>(std::ldexp(std::fabs(fraction), 64));
    parts.exponent = exponent - 64;
    return parts;
}

#endif

} // namespace sg
