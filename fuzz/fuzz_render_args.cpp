// SPDX-License-Identifier: MIT
// Fuzzes the argument parser of sinegraph-render. The input is the argument
// list, the arguments separated by zero bytes (which no real argument holds);
// the same bytes are also read as a batch file.

#include "plot/GraphParams.h"
#include "RenderCommand.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Each input is tried twice: checkBatch reads the raw bytes as a batch, then argumentsOf splits
// them for parseRenderArgs. A refusal must carry an error that checkOneLine accepts. Accepted
// pictures must pass checkInRange, and options from the argument list are also written out and
// parsed again, which must give equal options. A broken rule ends in check, which prints the rule
// and aborts, so the fuzzer sees a crash; unlike assert, it also works in builds with NDEBUG.
void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "render argument invariant broken: %s\n", what);
        std::abort();
    }
}

// Gives one argument more than there are zero bytes, so empty input is one empty argument and not
// an empty list. The bytes "a", 0, 0, "b" give "a", "" and "b".
std::vector<std::string> argumentsOf(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> args;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (true) {
        const std::size_t zero = rest.find('\0');
        // For the last argument zero is npos, and substr then takes all that is left.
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
    check(!options.format || options.output, "a format only for a picture file");
    check(options.output || !options.curves.empty(), "curves, or an output for the axes alone");
    for (const sg::Curve& curve : options.curves) {
        check(curve.a >= sg::kFactorMin && curve.a <= sg::kFactorMax, "A in range");
        check(curve.b >= sg::kFactorMin && curve.b <= sg::kFactorMax, "B in range");
        check(curve.lower >= 0 && curve.lower < static_cast<int>(sg::kLowerLimits.size()), "lower limit in the table");
        check(curve.upper >= 0 && curve.upper < static_cast<int>(sg::kUpperLimits.size()), "upper limit in the table");
        check(sg::lowerLimitAt(curve.lower) < sg::upperLimitAt(curve.upper), "lower below upper");
    }
}

} // namespace

// The error's characters: printable ASCII, or whole UTF-8 sequences that
// are neither C1 controls nor bidi controls, so that a terminal shows the
// error as one line in its order; and short, whatever was echoed of the input.
void checkOneLine(const std::string& error)
{
    check(!error.empty(), "a refusal says why");
    check(error.size() < 4096, "the error is short");
    for (std::size_t i = 0; i < error.size();) {
        const auto byte = static_cast<unsigned char>(error[i]);
        if (byte < 0x80) {
            check(byte >= 0x20 && byte != 0x7f, "the error is one plain line");
            ++i;
            continue;
        }
        const std::size_t length = byte >= 0xf0 ? 4 : (byte >= 0xe0 ? 3 : 2);
        check(byte >= 0xc2 && byte <= 0xf4 && i + length <= error.size(), "the error is UTF-8");
        char32_t code = byte & (0x7fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(error[i + k]);
            check((next & 0xc0u) == 0x80u, "the error is UTF-8");
            code = (code << 6) | (next & 0x3fu);
        }
        const char32_t least[] = { 0, 0, 0x80, 0x800, 0x10000 };
        check(code >= least[length] && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff), "the error is UTF-8");
        check(code > 0x9f && code != 0x061c && code != 0x200e && code != 0x200f && code != 0x2028 && code != 0x2029
                && !(code >= 0x202a && code <= 0x202e) && !(code >= 0x2066 && code <= 0x2069),
            "the error holds no control");
        i += length;
    }
}

void checkBatch(const std::uint8_t* data, std::size_t size)
{
    const sg::ParsedBatch parsed = sg::parseBatch(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::vector<std::string> report = parsed.bad.report();
    check(report.size() == std::min(parsed.bad.count, sg::kBadLinesNamed) + (parsed.bad.count > sg::kBadLinesNamed ? 1 : 0),
        "the bad lines named, then their count");
    int previousBad = 0;
    for (const sg::BatchFailure& bad : parsed.bad.named) {
        checkOneLine(bad.message);
        check(bad.line > previousBad, "bad lines in the order of their lines");
        previousBad = bad.line;
    }
    int previous = 0;
    for (const sg::BatchPicture& picture : parsed.pictures) {
        check(picture.line > previous, "pictures in the order of their lines");
        previous = picture.line;
        check(!picture.options.help && !picture.options.version && !picture.options.batch && !picture.options.points,
            "a picture and nothing else");
        check(picture.options.output.has_value(), "each picture has its own output");
        check(picture.options.output->find('\0') == std::string::npos, "no zero byte in a file name");
        checkInRange(picture.options);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkBatch(data, size);
    const std::vector<std::string> args = argumentsOf(data, size);
    const sg::ParsedRenderArgs parsed = sg::parseRenderArgs(args);

    if (!parsed.value) {
        checkOneLine(parsed.error);
        return 0;
    }
    check(parsed.error.empty(), "no error with options");
    const sg::RenderOptions& options = *parsed.value;
    if (options.help || options.version) {
        sg::RenderOptions only;
        only.help = options.help;
        only.version = options.version;
        check(options == only && options.help != options.version, "--help or --version carries nothing else");
        return 0;
    }
    if (options.batch) {
        sg::RenderOptions batchOnly;
        batchOnly.batch = options.batch;
        check(options == batchOnly && !options.batch->empty(), "--batch carries nothing else");
        return 0;
    }
    checkInRange(options);

    // Written out again, the options read back the same.
    std::vector<std::string> again { "--size=" + std::to_string(options.width) + "x" + std::to_string(options.height) };
    if (options.output) {
        again.push_back("-o");
        again.push_back(*options.output);
    }
    if (options.format)
        again.push_back(*options.format == sg::PictureFormat::Png ? "--format=png" : "-fBMP");
    if (options.points)
        again.push_back("--points");
    again.push_back("--");
    for (const sg::Curve& curve : options.curves)
        again.push_back(sg::curveText(curve));
    const sg::ParsedRenderArgs reparsed = sg::parseRenderArgs(again);
    check(reparsed.value && *reparsed.value == options, "the options read back the same");

    // A curve is never taken for an option, so the curves need no "--".
    if (!options.curves.empty()) {
        std::vector<std::string> bare;
        for (const sg::Curve& curve : options.curves)
            bare.push_back(sg::curveText(curve));
        bare.push_back("--points");
        const sg::ParsedRenderArgs curvesOnly = sg::parseRenderArgs(bare);
        check(curvesOnly.value && curvesOnly.value->curves == options.curves, "the curves read back the same");
    }
    return 0;
}
