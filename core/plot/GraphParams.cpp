// SPDX-License-Identifier: MIT
#include "plot/GraphParams.h"

#include <limits>

namespace sg {

namespace {

template<std::size_t N>
std::vector<std::string> dialogTexts(const std::array<Limit, N>& limits)
{
    std::vector<std::string> texts;
    for (const Limit& limit : limits)
        texts.emplace_back(limit.dialogText);
    return texts;
}

template<std::size_t N>
double limitAt(const std::array<Limit, N>& limits, int index)
{
    // std::array's operator[] checks nothing, so the position is tested before it is used.
    if (index < 0 || static_cast<std::size_t>(index) >= N)
        return std::numeric_limits<double>::quiet_NaN();
    return limits[static_cast<std::size_t>(index)].value;
}

} // namespace

const std::vector<std::string>& factorItems()
{
    // Built once, on the first call, which C++ makes safe between threads; the returned reference
    // stays valid until the program's static objects are destroyed.
    static const std::vector<std::string> items = [] {
        std::vector<std::string> texts;
        for (int factor = kFactorMin; factor <= kFactorMax; ++factor)
            texts.push_back(std::to_string(factor));
        return texts;
    }();
    return items;
}

int factorAt(int index)
{
    // The last position is 3 - (-3) = 6, which gives the factor 3; position 7 already gives
    // kNoFactor.
    if (index < 0 || index > kFactorMax - kFactorMin)
        return kNoFactor;
    return kFactorMin + index;
}

const std::vector<std::string>& lowerLimitItems()
{
    static const std::vector<std::string> items = dialogTexts(kLowerLimits);
    return items;
}

const std::vector<std::string>& upperLimitItems()
{
    static const std::vector<std::string> items = dialogTexts(kUpperLimits);
    return items;
}

double lowerLimitAt(int index) { return limitAt(kLowerLimits, index); }
double upperLimitAt(int index) { return limitAt(kUpperLimits, index); }

const std::vector<Curve>& everyCurve()
{
    static const std::vector<Curve> curves = [] {
        std::vector<Curve> all;
        // The nesting fixes the order, with the upper limit changing fastest. A curve therefore
        // stands at ((a + 3) * 7 + (b + 3)) * 12 + lower * 3 + upper: { 0, 1, 2, 1 } is at 25 * 12
        // + 6 + 1 = 307. Limits are stored as positions, so lowerLimitAt() and upperLimitAt() turn
        // them into values.
        for (int a = kFactorMin; a <= kFactorMax; ++a)
            for (int b = kFactorMin; b <= kFactorMax; ++b)
                for (int lower = 0; lower < static_cast<int>(kLowerLimits.size()); ++lower)
                    for (int upper = 0; upper < static_cast<int>(kUpperLimits.size()); ++upper)
                        all.push_back({ a, b, lower, upper });
        return all;
    }();
    return curves;
}

} // namespace sg
