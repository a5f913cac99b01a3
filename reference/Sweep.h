// SPDX-License-Identifier: MIT
#pragma once
// What the sweep's two jobs share: the sizes to go over, the threads to go
// over them with, and the factors and limits of the curves. Each job keeps
// its own state; SweepCompare.cpp compares the tracing's number types,
// SweepHardCases.cpp searches for the sizes where one changed step decides a
// point.

#include "plot/GraphParams.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace sweep {

struct Range {
    int first;
    int last;
};

struct Options {
    bool hardCases = false;
    bool againstMpfr = false;
    Range widths {};
    Range heights {};
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
};

// Runs work(width) for every width of the range on all threads, widest first.
template<typename Work>
void forEachWidth(const Options& options, Work work)
{
    std::atomic<int> next { options.widths.last };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < options.threads; ++t) {
        threads.emplace_back([&] {
            for (int width = next--; width >= options.widths.first; width = next--)
                work(width);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}

// The seven limits: the lower ones in table order, then the upper ones.
inline constexpr int kLimitCount = static_cast<int>(sg::kLowerLimits.size() + sg::kUpperLimits.size());
inline constexpr int kLowerCount = static_cast<int>(sg::kLowerLimits.size());

inline double limitAt(int k)
{
    return k < kLowerCount ? sg::lowerLimitAt(k) : sg::upperLimitAt(k - kLowerCount);
}

// The widest upper limit.
inline constexpr int kWidestUpper = static_cast<int>(sg::kUpperLimits.size()) - 1;

// The factors but 0, whose curve is flat: -3..-1 and 1..3.
inline std::vector<int> nonZeroFactors()
{
    std::vector<int> factors;
    for (int factor = sg::kFactorMin; factor <= sg::kFactorMax; ++factor) {
        if (factor != 0)
            factors.push_back(factor);
    }
    return factors;
}

// The comparison of the native type with the software one or MPFR, and the
// search for hard cases; each prints what it found and gives the exit status.
int compareTypes(const Options& options);
int findHardCases(const Options& options);

} // namespace sweep
