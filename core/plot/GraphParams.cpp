// SPDX-License-Identifier: MIT
#include "plot/GraphParams.h"

#include "Error.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace sg {

namespace {

// The nearest doubles to k pi; their bit patterns are 0x4022D97C7F3321D2 (3 pi),
// 0x401921FB54442D18 (2 pi) and 0x400921FB54442D18 (pi).
constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kTwoPi = 0x1.921fb54442d18p+2;
constexpr double kThreePi = 0x1.2d97c7f3321d2p+3;

constexpr std::array<double, 4> kLowerLimits { -kThreePi, -kTwoPi, -kPi, 0.0 };
constexpr std::array<double, 3> kUpperLimits { kPi, kTwoPi, kThreePi };

template<std::size_t N>
double limitAt(const std::array<double, N>& limits, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= N)
        return std::numeric_limits<double>::quiet_NaN();
    return limits[static_cast<std::size_t>(index)];
}

} // namespace

const std::vector<std::string>& factorItems()
{
    static const std::vector<std::string> items { "-3", "-2", "-1", "0", "1", "2", "3" };
    return items;
}

int factorValue(std::optional<std::string_view> selectedItem)
{
    if (!selectedItem)
        return kNoFactor;
    int value = 0;
    const char* begin = selectedItem->data();
    const char* end = begin + selectedItem->size();
    const auto [last, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || last != end || begin == end)
        throw Error("'" + std::string(*selectedItem) + "' is not a valid integer value");
    return value;
}

const std::vector<std::string>& lowerLimitItems()
{
    static const std::vector<std::string> items { "-3*pi", "-2*pi", "-Pi", "0" };
    return items;
}

const std::vector<std::string>& upperLimitItems()
{
    static const std::vector<std::string> items { "Pi", "2*PI", "3*Pi" };
    return items;
}

double lowerLimitAt(int index) { return limitAt(kLowerLimits, index); }
double upperLimitAt(int index) { return limitAt(kUpperLimits, index); }

} // namespace sg
