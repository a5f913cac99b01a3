// SPDX-License-Identifier: MIT
// sinegraph-sweep: compares the native 64-bit type's tracing with the
// software type's, or with the MPFR reference, over a whole input space, on
// all processors (SweepCompare.cpp). With --hard-cases it searches instead,
// with the reference alone, for the sizes at which one step done in double
// precision (or the abscissa taken at the column's edge) changes a traced
// point, and prints them (SweepHardCases.cpp). This file reads the options.
//
// Usage: sinegraph-sweep [--against software|mpfr] [--widths A..B] [--heights A..B] [--threads N]
//        sinegraph-sweep --hard-cases [--widths A..B] [--heights A..B] [--threads N]

#include "Sweep.h"

#include "RenderCommand.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using sweep::Options;
using sweep::Range;

[[noreturn]] void usage(const char* why)
{
    std::fprintf(stderr, "sinegraph-sweep: %s\n"
                         "Usage: sinegraph-sweep [--against software|mpfr] [--widths A..B] [--heights A..B] [--threads N]\n"
                         "       sinegraph-sweep --hard-cases [--widths A..B] [--heights A..B] [--threads N]\n",
        why);
    std::exit(2);
}

Range parseRange(const char* text)
{
    Range range {};
    char tail = 0;
    if (std::sscanf(text, "%d..%d%c", &range.first, &range.last, &tail) != 2 || range.first < 1 || range.last < range.first)
        usage("a range is FIRST..LAST, from 1 up");
    return range;
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    // Every size the command draws.
    options.widths = { 1, sg::kRenderMaxSide };
    options.heights = { 1, sg::kRenderMaxSide };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                usage(("a value is missing after " + arg).c_str());
            return argv[++i];
        };
        if (arg == "--hard-cases") {
            options.hardCases = true;
        } else if (arg == "--against") {
            const std::string what = value();
            if (what != "software" && what != "mpfr")
                usage("--against takes software or mpfr");
            options.againstMpfr = what == "mpfr";
        } else if (arg == "--widths") {
            options.widths = parseRange(value());
        } else if (arg == "--heights") {
            options.heights = parseRange(value());
        } else if (arg == "--threads") {
            options.threads = static_cast<unsigned>(std::max(1, std::atoi(value())));
        } else {
            usage(("unknown argument " + arg).c_str());
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    const sweep::Options options = parseOptions(argc, argv);
    return options.hardCases ? sweep::findHardCases(options) : sweep::compareTypes(options);
}
