// SPDX-License-Identifier: MIT
// Fuzzes the argument parser of sinegraph-render. The input is the argument
// list, the arguments separated by zero bytes (which no real argument holds).

#include "GraphParams.h"
#include "RenderCommand.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "render argument invariant broken: %s\n", what);
        std::abort();
    }
}

std::vector<std::string> argumentsOf(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> args;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (true) {
        const std::size_t zero = rest.find('\0');
        args.emplace_back(rest.substr(0, zero));
        if (zero == std::string_view::npos)
            return args;
        rest.remove_prefix(zero + 1);
    }
}

void checkInRange(const sg::RenderOptions& options)
{
    check(options.width >= 1 && options.width <= sg::kRenderMaxSide, "width in range");
    check(options.height >= 1 && options.height <= sg::kRenderMaxSide, "height in range");
    check(!options.output || !options.output->empty(), "an output has a name");
    check(options.output || options.points, "something is asked for");
    check(options.output || !options.curves.empty(), "curves, or an output for the axes alone");
    for (const sg::RenderCurve& curve : options.curves) {
        check(curve.a >= -3 && curve.a <= 3, "A in range");
        check(curve.b >= -3 && curve.b <= 3, "B in range");
        check(curve.lowerIndex >= 0 && curve.lowerIndex < static_cast<int>(sg::lowerLimitItems().size()),
            "lower limit in the list");
        check(curve.upperIndex >= 0 && curve.upperIndex < static_cast<int>(sg::upperLimitItems().size()),
            "upper limit in the list");
        check(sg::lowerLimitAt(curve.lowerIndex) < sg::upperLimitAt(curve.upperIndex), "lower below upper");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> args = argumentsOf(data, size);
    const sg::ParsedRenderArgs parsed = sg::parseRenderArgs(args);

    if (!parsed.options) {
        check(!parsed.error.empty(), "a refusal says why");
        for (const char c : parsed.error)
            check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "the error is one plain line");
        return 0;
    }
    check(parsed.error.empty(), "no error with options");
    const sg::RenderOptions& options = *parsed.options;
    if (options.help) {
        sg::RenderOptions helpOnly;
        helpOnly.help = true;
        check(options == helpOnly, "--help carries nothing else");
        return 0;
    }
    checkInRange(options);

    // Written out again, the options read back the same.
    std::vector<std::string> again { "--size=" + std::to_string(options.width) + "x" + std::to_string(options.height) };
    if (options.output) {
        again.push_back("--output");
        again.push_back(*options.output);
    }
    if (options.points)
        again.push_back("--points");
    again.push_back("--");
    for (const sg::RenderCurve& curve : options.curves)
        again.push_back(sg::curveText(curve));
    const sg::ParsedRenderArgs reparsed = sg::parseRenderArgs(again);
    check(reparsed.options && *reparsed.options == options, "the options read back the same");

    // A curve is never taken for an option, so the curves need no "--".
    if (!options.curves.empty()) {
        std::vector<std::string> bare;
        for (const sg::RenderCurve& curve : options.curves)
            bare.push_back(sg::curveText(curve));
        bare.push_back("--points");
        const sg::ParsedRenderArgs curvesOnly = sg::parseRenderArgs(bare);
        check(curvesOnly.options && curvesOnly.options->curves == options.curves, "the curves read back the same");
    }
    return 0;
}
