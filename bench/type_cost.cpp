// SPDX-License-Identifier: MIT
// What each 64-bit-significand type this build has costs in the tracing,
// timed side by side in one run: one curve (3 sin(x) from -3 pi to 3 pi) and
// all 588 curves the dialog can ask for, both at 862 x 454, through
// sinePoints. Plain C++ with no benchmark library, so that it cross-builds
// and runs under qemu-user like the tests. Usage: sinegraph-type-cost [ROUNDS]
// Each figure is the best of ROUNDS (default 5) rounds, in milliseconds.

#include "plot/GraphParams.h"
#include "plot/SineTrace.h"
#include "SoftExtended.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 862;
constexpr int kHeight = 454;

volatile std::size_t g_sink; // keeps the points from being optimised away

template<typename Real>
void oneCurve()
{
    g_sink = sg::sinePoints<Real>({ 3, 1, 0, 2 }, kWidth, kHeight).size();
}

template<typename Real>
void allCurves()
{
    std::size_t points = 0;
    for (const sg::Curve& curve : sg::everyCurve())
        points += sg::sinePoints<Real>(curve, kWidth, kHeight).size();
    g_sink = points;
}

template<typename Work>
double bestMilliseconds(int rounds, int repeats, Work work)
{
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < repeats; ++k)
            work();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / repeats);
    }
    return best;
}

struct Row {
    std::string type;
    double one;
    double all;
};

template<typename Real>
Row measure(const char* name, int rounds)
{
    return { name, bestMilliseconds(rounds, 20, oneCurve<Real>), bestMilliseconds(rounds, 1, allCurves<Real>) };
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<Row> rows;
#if defined(SINEGRAPH_NATIVE_EXTENDED)
    rows.push_back(measure<sg::NativeExtended>("native", rounds));
#endif
#if defined(SINEGRAPH_SOFT_EXTENDED)
    rows.push_back(measure<sg::SoftExtended>("binary128", rounds));
#endif
#if defined(SINEGRAPH_MPFR_EXTENDED)
    rows.push_back(measure<sg::MpfrExtended>("mpfr", rounds));
#endif
    std::printf("%-10s %14s %14s %10s %10s\n", "type", "one curve ms", "588 curves ms", "one/first", "588/first");
    for (const Row& row : rows)
        std::printf("%-10s %14.3f %14.1f %10.2f %10.2f\n", row.type.c_str(), row.one, row.all, row.one / rows[0].one, row.all / rows[0].all);
    return 0;
}
