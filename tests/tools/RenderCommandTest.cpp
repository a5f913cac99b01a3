// SPDX-License-Identifier: MIT
#include "RenderCommand.h"

#include "RenderBatch.h"

#include "io/BmpFile.h"
#include "plot/Canvas.h"
#include "Errno.h"
#include "Error.h"
#include "io/TemporaryNames.h"
#include "plot/GraphParams.h"
#include "plot/PlotFrame.h"
#include "plot/Raster.h"
#include "plot/SineTrace.h"

#include "Children.h"
#include "Differences.h"
#include "Encoded.h"
#include "KnownValues.h"
#include "PrivateMount.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sg {

// How a failed comparison shows a set of options.
void PrintTo(const RenderOptions& options, std::ostream* out)
{
    *out << "{help " << options.help << ", version " << options.version << ", format "
         << (options.format ? (*options.format == PictureFormat::Png ? "png" : "bmp") : "none") << ", size " << options.width << "x" << options.height << ", output "
         << (options.output ? "[" + *options.output + "]" : "none") << ", batch " << (options.batch ? "[" + *options.batch + "]" : "none") << ", points " << options.points << ", curves";
    for (const Curve& curve : options.curves)
        *out << " (" << curve.a << " " << curve.b << " " << curve.lower << " " << curve.upper << ")";
    *out << "}";
}

} // namespace sg

namespace {

using Args = std::vector<std::string>;

// Puts brackets round each argument and a blank between them, so that an empty argument or one
// holding a blank can still be told apart in a failure message: "--size" and "5 x5" give "[--size]
// [5 x5]".
std::string joined(const Args& args)
{
    std::string text;
    for (const std::string& arg : args)
        text += (text.empty() ? "" : " ") + ("[" + arg + "]");
    return text;
}

// A test name for a case: its number and its arguments' letters and digits.
template<typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    // The index comes first, which keeps two names apart even when their arguments look the same
    // once the punctuation is replaced. The third good case, "--output" and "axes.bmp", becomes
    // "2___output_axes_bmp".
    std::string name = std::to_string(info.index);
    for (const std::string& arg : info.param.args) {
        name += '_';
        // The cast matters for arguments with bytes above 0x7f: where char is signed they are
        // negative, and std::isalnum is undefined for negative values other than EOF.
        for (const char c : arg)
            name += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? c : '_';
    }
    // Cutting the end can lose letters of the arguments but not the index, so the shortened names
    // stay unique.
    return name.substr(0, 48);
}

// Leaves the output and the size at their defaults. Points default to true because most of the
// cases that use this pass --points; the one that writes a file instead passes false.
sg::RenderOptions withCurves(std::vector<sg::Curve> curves, bool points = true)
{
    sg::RenderOptions options;
    options.points = points;
    options.curves = std::move(curves);
    return options;
}

// Without a size this expects the designed one, 862x454, which is also what the command must
// assume when --size is not given.
sg::RenderOptions withOutput(std::string output, int width = sg::kDesignedWidth, int height = sg::kDesignedHeight)
{
    sg::RenderOptions options;
    options.output = std::move(output);
    options.width = width;
    options.height = height;
    return options;
}

// Indices: lower -3pi 0, -2pi 1, -pi 2, 0 3; upper pi 0, 2pi 1, 3pi 2.
struct GoodCase {
    Args args;
    // Compared as a whole, so an option that the arguments do not mention must come out with its
    // default value.
    sg::RenderOptions expected;
};

// Takes the options by value and returns the changed copy, so that calls can be nested in one
// expression: alsoOutput(sized(withCurves(...), 100, 50), "a.bmp").
sg::RenderOptions sized(sg::RenderOptions options, int width, int height)
{
    options.width = width;
    options.height = height;
    return options;
}

sg::RenderOptions alsoOutput(sg::RenderOptions options, std::string output)
{
    options.output = std::move(output);
    return options;
}

// Everything but help stays at its default. A case that expects this therefore demands that a
// curve given before --help is dropped and that an unknown option after it is not reported.
sg::RenderOptions helpOnly()
{
    sg::RenderOptions options;
    options.help = true;
    return options;
}

sg::RenderOptions versionOnly()
{
    sg::RenderOptions options;
    options.version = true;
    return options;
}

sg::RenderOptions inFormat(sg::RenderOptions options, sg::PictureFormat format)
{
    options.format = format;
    return options;
}

class ParseGood : public testing::TestWithParam<GoodCase> {};

TEST_P(ParseGood, GivesTheseOptions)
{
    const GoodCase& good = GetParam();
    const sg::ParsedRenderArgs parsed = sg::parseRenderArgs(good.args);
    // Must be an ASSERT, as the next check dereferences the optional, which is undefined when it
    // holds nothing.
    ASSERT_TRUE(parsed.value.has_value()) << joined(good.args) << " was refused: " << parsed.error;
    EXPECT_EQ(*parsed.value, good.expected) << joined(good.args);
    // A successful parse must leave the error empty, so that value and error are not both set.
    EXPECT_TRUE(parsed.error.empty()) << parsed.error;
}

const GoodCase kGoodCases[] = {
    GoodCase { { "--points", "3,1,-3pi,3pi" }, withCurves({ { 3, 1, 0, 2 } }) },
    GoodCase { { "3,1,-3pi,3pi", "--points" }, withCurves({ { 3, 1, 0, 2 } }) },
    // The axes alone.
    GoodCase { { "--output", "axes.bmp" }, withOutput("axes.bmp") },
    GoodCase { { "--output=axes.bmp" }, withOutput("axes.bmp") },
    GoodCase { { "--output=a=b.bmp" }, withOutput("a=b.bmp") },
    // A value is the next argument whatever it looks like.
    GoodCase { { "--output", "-x.bmp" }, withOutput("-x.bmp") },
    GoodCase { { "--size", "100x50", "--output", "a.bmp", "1,0,-pi,2pi" },
        alsoOutput(sized(withCurves({ { 1, 0, 2, 1 } }, false), 100, 50), "a.bmp") },
    GoodCase { { "--size=1x1", "--points", "0,0,0,pi" }, sized(withCurves({ { 0, 0, 3, 0 } }), 1, 1) },
    GoodCase { { "--size", "16384x16384", "--output", "big.bmp" }, withOutput("big.bmp", 16384, 16384) },
    GoodCase { { "--size", "10x10", "--size", "20x30", "--output", "a.bmp" }, withOutput("a.bmp", 20, 30) },
    // Every limit, in the command's spelling and in the dialog's, any case.
    GoodCase { { "--points", "1,2,-3pi,pi", "1,2,-2PI,2pi", "1,2,-Pi,3Pi", "1,2,0,PI" },
        withCurves({ { 1, 2, 0, 0 }, { 1, 2, 1, 1 }, { 1, 2, 2, 2 }, { 1, 2, 3, 0 } }) },
    GoodCase { { "--points", "-1,-2,-3*pi,Pi", "-1,-2,-2*Pi,2*PI", "-1,-2,-PI,3*Pi", "-1,-2,0,3*pI" },
        withCurves({ { -1, -2, 0, 0 }, { -1, -2, 1, 1 }, { -1, -2, 2, 2 }, { -1, -2, 3, 2 } }) },
    // A curve with a negative A is never an option, before or after "--".
    GoodCase { { "-3,-3,-3pi,pi", "--points" }, withCurves({ { -3, -3, 0, 0 } }) },
    GoodCase { { "--points", "--", "-1,1,0,pi", "3,3,0,3pi" }, withCurves({ { -1, 1, 3, 0 }, { 3, 3, 3, 2 } }) },
    GoodCase { { "--points", "2,1,0,pi", "2,1,0,pi" }, withCurves({ { 2, 1, 3, 0 }, { 2, 1, 3, 0 } }) },
    // --help and --version are all that is done, whatever follows them.
    GoodCase { { "--help" }, helpOnly() },
    GoodCase { { "1,1,0,pi", "--help", "--bogus" }, helpOnly() },
    GoodCase { { "-h" }, helpOnly() },
    GoodCase { { "-ph", "--bogus" }, helpOnly() },
    GoodCase { { "--version" }, versionOnly() },
    GoodCase { { "--output", "a.bmp", "--version", "-x" }, versionOnly() },
    // Letters: alone, grouped, a value in the word or the next argument.
    GoodCase { { "-o", "a.bmp" }, withOutput("a.bmp") },
    GoodCase { { "-oa.bmp" }, withOutput("a.bmp") },
    GoodCase { { "-o", "-" }, withOutput("-") },
    GoodCase { { "-o-" }, withOutput("-") },
    GoodCase { { "-o", "-p" }, withOutput("-p") },
    GoodCase { { "-s", "10x20", "-p", "1,1,0,pi" }, sized(withCurves({ { 1, 1, 3, 0 } }), 10, 20) },
    GoodCase { { "-ps10x20", "1,1,0,pi" }, sized(withCurves({ { 1, 1, 3, 0 } }), 10, 20) },
    GoodCase { { "-ps", "10x20", "-3,1,0,pi" }, sized(withCurves({ { -3, 1, 3, 0 } }), 10, 20) },
    // Formats, any letter case; the last one given counts.
    GoodCase { { "--format", "png", "-o", "a.bmp" }, inFormat(withOutput("a.bmp"), sg::PictureFormat::Png) },
    GoodCase { { "--format=BMP", "-o", "a.png" }, inFormat(withOutput("a.png"), sg::PictureFormat::Bmp) },
    GoodCase { { "-fPng", "-f", "bmp", "-o", "a" }, inFormat(withOutput("a"), sg::PictureFormat::Bmp) },
};

INSTANTIATE_TEST_SUITE_P(RenderArgs, ParseGood, testing::ValuesIn(kGoodCases), caseName<GoodCase>);

class ParseBad : public testing::TestWithParam<sg::known::BadArguments> {};

TEST_P(ParseBad, IsRefusedSayingWhy)
{
    const sg::known::BadArguments& bad = GetParam();
    const sg::ParsedRenderArgs parsed = sg::parseRenderArgs(bad.args);
    EXPECT_FALSE(parsed.value.has_value()) << joined(bad.args) << " was accepted";
    // Looks for a fragment of the message and not the whole, so the wording around it may change
    // without touching the table of cases.
    EXPECT_NE(parsed.error.find(bad.fragment), std::string::npos)
        << joined(bad.args) << "\n  error: " << parsed.error << "\n  wanted: " << bad.fragment;
    // The message must stay on one line even when the refused argument holds a newline; the
    // quoting tested further down turns that into the two characters \n.
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
}

INSTANTIATE_TEST_SUITE_P(RenderArgs, ParseBad, testing::ValuesIn(sg::known::badArguments()), caseName<sg::known::BadArguments>);

TEST(RenderArgs, EveryCurveReadsBackFromItsText)
{
    // Seven values of A times seven of B (-3 to 3), four lower and three upper limits: 7 * 7 * 4 *
    // 3 = 588. A wrong count here would mean that the round trip below skips or repeats curves.
    ASSERT_EQ(sg::everyCurve().size(), 588u);
    for (const sg::Curve& curve : sg::everyCurve()) {
        const std::string text = sg::curveText(curve);
        // Goes through the real parser, so curveText() and parseRenderArgs() must agree on the
        // spelling and on the order of the limits' indices.
        const sg::ParsedRenderArgs parsed = sg::parseRenderArgs({ "--points", text });
        ASSERT_TRUE(parsed.value.has_value()) << text << ": " << parsed.error;
        // Stops here on an empty list, since front() on an empty vector is undefined.
        ASSERT_EQ(parsed.value->curves.size(), 1u) << text;
        EXPECT_EQ(parsed.value->curves.front(), curve) << text;
    }
}

// The parser accepts several spellings, such as -3*pi or -3PI, but the text made from a curve has
// one: lower case and without the star. In { -2, 3, 3, 0 } the lower index 3 is the limit 0 and
// the upper index 0 is pi.
TEST(RenderArgs, CurveTextUsesTheShortLimitNames)
{
    EXPECT_EQ(sg::curveText({ -2, 3, 3, 0 }), "-2,3,0,pi");
    EXPECT_EQ(sg::curveText({ 3, 1, 0, 2 }), "3,1,-3pi,3pi");
    EXPECT_EQ(sg::curveText({ 1, 0, 2, 1 }), "1,0,-pi,2pi");
    EXPECT_EQ(sg::curveText({ 0, -1, 1, 1 }), "0,-1,-2pi,2pi");
}

TEST(RenderRun, HelpPrintsTheUsageOfEveryOptionAndNothingElse)
{
    const sg::ParsedRenderArgs parsed = sg::parseRenderArgs({ "--output", "a.bmp", "--help", "1,1,0,pi" });
    ASSERT_TRUE(parsed.value.has_value()) << parsed.error;
    std::ostringstream out;
    sg::runRender(*parsed.value, out);
    const std::string usage = out.str();
    EXPECT_EQ(usage.rfind("Usage: sinegraph-render [OPTION]... CURVE...\n", 0), 0u) << usage;
    for (const std::string option : { "CURVE", "-s, --size WxH", "-o, --output FILE", "-f, --format FORMAT", "-p, --points",
             "-b, --batch FILE", "-h, --help", "    --version", "--" })
        EXPECT_NE(usage.find("\n  " + option + " "), std::string::npos) << option + " is not explained:\n" + usage;
    EXPECT_NE(usage.find("from 1 to 16384\n                       (default 862x454)"), std::string::npos) << usage;
    for (std::size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
    EXPECT_FALSE(std::filesystem::exists("a.bmp")) << "--help wrote the picture";
}

TEST(RenderRun, VersionIsTheProjectsOwn)
{
    std::ostringstream out;
    sg::runRender(versionOnly(), out);
    EXPECT_EQ(out.str(), "sinegraph-render " SINEGRAPH_VERSION "\n");
}

TEST(RenderArgs, FormatIsTheOptionsOrTheNamesEnding)
{
    struct Case {
        std::optional<std::string> output;
        std::optional<sg::PictureFormat> format;
        sg::PictureFormat expected;
    };
    using F = sg::PictureFormat;
    const Case cases[] = {
        { "a.png", std::nullopt, F::Png },
        { "a.PNG", std::nullopt, F::Png },
        { "dir.png/a.pNg", std::nullopt, F::Png },
        { ".png", std::nullopt, F::Bmp }, // a name with no ending, hidden
        { "a.bmp", std::nullopt, F::Bmp },
        { "a.png.bmp", std::nullopt, F::Bmp },
        { "a.pngx", std::nullopt, F::Bmp },
        { "png", std::nullopt, F::Bmp },
        { "-", std::nullopt, F::Bmp },
        { "a.png", F::Bmp, F::Bmp },
        { "a.bmp", F::Png, F::Png },
        { "-", F::Png, F::Png },
    };
    for (const Case& c : cases) {
        sg::RenderOptions options = withOutput(*c.output);
        options.format = c.format;
        EXPECT_EQ(sg::pictureFormat(options), c.expected) << *c.output << (c.format ? " with --format" : "");
    }
}

// A raw text, byte for byte, and how it must look in a message. It serves both the file name cases
// and the refusals that echo an argument.
struct Quoted {
    std::string text;
    std::string shown;
};

// File names as coreutils' messages show them in a UTF-8 locale (`ls
// --quoting-style=shell-escape-always`): always in quotes, with each run of
// characters a terminal would act on as $'...'.
TEST(RenderRun, FileNamesAreQuotedAsCoreutilsDoes)
{
    const Quoted cases[] = {
        // Plain: in single quotes too.
        { "/tmp/plain.bmp", "'/tmp/plain.bmp'" },
        { "a%b+c,d-e.f/g:h@i]j_k.bmp", "'a%b+c,d-e.f/g:h@i]j_k.bmp'" },
        { "-a#b~c{d}", "'-a#b~c{d}'" },
        { "caf\xc3\xa9.bmp", "'caf\xc3\xa9.bmp'" },
        // What a shell would take for something else: in single quotes.
        { "", "''" },
        { "/tmp/my graph.bmp", "'/tmp/my graph.bmp'" },
        { "caf\xc3\xa9 \xe2\x82\xac", "'caf\xc3\xa9 \xe2\x82\xac'" },
        { "say \"hi\".bmp", "'say \"hi\".bmp'" },
        { "#a", "'#a'" },
        { "~a", "'~a'" },
        { "{", "'{'" },
        { "}", "'}'" },
        // A single quote: in double quotes when nothing else is special ...
        { "/tmp/plain name's.bmp", "\"/tmp/plain name's.bmp\"" },
        { "'", "\"'\"" },
        { "#'b", "\"#'b\"" },
        { "a@'b%c", "\"a@'b%c\"" },
        { "a'\xc3\xa9", "\"a'\xc3\xa9\"" },
        // ... and otherwise escaped as '\''.
        { "a'b$c", "'a'\\''b$c'" },
        { "a#'b", "'a#'\\''b'" },
        { "a\"'b", "'a\"'\\''b'" },
        { "a{'b", "'a{'\\''b'" },
        // Controls, each run in one $'...'.
        { "a\033b", "'a'$'\\033''b'" },
        { "\nx", "''$'\\n''x'" },
        { "x\n", "'x'$'\\n'" },
        { "\033\177", "''$'\\033\\177'" },
        { "x\001\002y", "'x'$'\\001\\002''y'" },
        { "t\tab\a\b\f\r\v.bmp", "'t'$'\\t''ab'$'\\a\\b\\f\\r\\v''.bmp'" },
        { "a'\nb", "'a'\\'''$'\\n''b'" },
        { "a\n'b", "'a'$'\\n'\\''b'" },
        // A quote and a run that ends the name: coreutils 9.1 prints a stray
        // '' here (or, with a control first, a name no shell reads back);
        // these are the forms its rules give.
        { "a'\xc2\x85", "'a'\\'''$'\\302\\205'" },
        { "\001'\001", "''$'\\001'\\'''$'\\001'" },
        // clang-format off
        // C1 controls and the line and paragraph separators, byte by byte.
        { "a\xc2\x85" "b", "'a'$'\\302\\205''b'" },
        { "\xc2\x85\xc2\x9b" "x", "''$'\\302\\205\\302\\233''x'" },
        { "a\xe2\x80\xa9" "b", "'a'$'\\342\\200\\251''b'" },
        // Bidi controls, which would reorder the message around the name.
        { "a\xe2\x80\xae" "b", "'a'$'\\342\\200\\256''b'" },
        { "a\xe2\x80\xaa" "b", "'a'$'\\342\\200\\252''b'" },
        { "a\xe2\x81\xa6" "b", "'a'$'\\342\\201\\246''b'" },
        { "a\xe2\x81\xa9" "b", "'a'$'\\342\\201\\251''b'" },
        { "a\xe2\x80\x8e" "b", "'a'$'\\342\\200\\216''b'" },
        { "a\xe2\x80\x8f" "b", "'a'$'\\342\\200\\217''b'" },
        { "a\xd8\x9c" "b", "'a'$'\\330\\234''b'" },
        // Bytes that are not UTF-8: stray, cut short, overlong, a
        // surrogate, beyond U+10FFFF.
        { "a\xff" "b", "'a'$'\\377''b'" },
        { "a\xc3" "b", "'a'$'\\303''b'" },
        // clang-format on
        { "a\xe2\x80", "'a'$'\\342\\200'" },
        { "\xc0\x80", "''$'\\300\\200'" },
        { "\xed\xa0\x80", "''$'\\355\\240\\200'" },
        { "\xf4\x90\x80\x80", "''$'\\364\\220\\200\\200'" },
    };
    for (const Quoted& c : cases)
        EXPECT_EQ(sg::quotedFileName(c.text), c.shown) << "name " << testing::PrintToString(c.text);

    // Each of the shell's own characters calls for quotes anywhere.
    for (const char c : std::string("!\"$&()*;<=>?[\\^`|")) {
        const std::string name = std::string("a") + c + "b";
        EXPECT_EQ(sg::quotedFileName(name), "'" + name + "'");
    }
}

// Whatever of the user's text a refusal echoes is quoted in the same way,
// but always in quotes, as the message's own text goes on where they close.
TEST(RenderArgs, EchoedTextIsQuotedAsFileNamesAre)
{
    const std::string expected = ": expected WxH, such as 862x454";
    const Quoted cases[] = {
        { "5x", "'5x'" },
        { "5 x5", "'5 x5'" },
        { "a'b", "\"a'b\"" },
        { "5x5\n", "'5x5'$'\\n'" },
        // clang-format off
        { "\xc2\x9b" "31m", "''$'\\302\\233''31m'" },
        { "5x\xe2\x80\xae" "5", "'5x'$'\\342\\200\\256''5'" },
        // clang-format on
        { "5x\xff", "'5x'$'\\377'" },
    };
    for (const Quoted& c : cases) {
        EXPECT_EQ(sg::parseRenderArgs({ "--size", c.text, "--output", "a.bmp" }).error, "malformed size " + c.shown + expected)
            << "size " << testing::PrintToString(c.text);
    }
    EXPECT_EQ(sg::parseRenderArgs({ "--a\033b", "--points", "1,1,0,pi" }).error,
        "unknown option '--a'$'\\033''b'; try 'sinegraph-render --help'");
}

// Repeats a sequence of bytes, which std::string's own constructor can do for a single char but
// not for a two-byte letter or the four characters of an escape.
std::string repeated(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// A long text is echoed as its first 60 characters, whole UTF-8 sequences,
// with "..." after the quotes.
TEST(RenderArgs, LongEchoedTextIsCutToAnExcerpt)
{
    const std::string expected = ": expected WxH, such as 862x454";
    const std::string e = "\xc3\xa9";
    const Quoted cases[] = {
        { std::string(60, 'x'), "'" + std::string(60, 'x') + "'" },
        { std::string(61, 'x'), "'" + std::string(60, 'x') + "'..." },
        { std::string(1 << 20, 'x'), "'" + std::string(60, 'x') + "'..." },
        { std::string(59, 'x') + repeated(e, 100), "'" + std::string(59, 'x') + e + "'..." },
        { repeated(e, 100), "'" + repeated(e, 60) + "'..." },
        { std::string(59, 'x') + "\xff\xfe", "'" + std::string(59, 'x') + "'$'\\377'..." },
        { std::string(100, '\033'), "''$'" + repeated("\\033", 60) + "'..." },
    };
    for (const Quoted& c : cases) {
        EXPECT_EQ(sg::parseRenderArgs({ "--size", c.text, "--output", "a.bmp" }).error, "malformed size " + c.shown + expected)
            << "size of " << c.text.size() << " bytes";
    }

    // A bad line of a megabyte in a batch: each echo of it cut alike.
    const std::string limit(1 << 20, 'p');
    EXPECT_EQ(sg::parseBatch("--output a.bmp 1,1,0," + limit + "\n").bad.report(),
        std::vector<std::string> { "line 1: upper limit '" + limit.substr(0, 60) + "'... in curve '1,1,0," + limit.substr(0, 54)
            + "'... is not one of pi, 2pi, 3pi" });
    EXPECT_EQ(sg::parseBatch("--output a.bmp --" + limit).bad.report(),
        std::vector<std::string> { "line 1: unknown option '--" + limit.substr(0, 58) + "'...; try 'sinegraph-render --help'" });
}

// A folder of its own under the system's temporary folder, removed afterwards.
class RenderFiles : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_scratch.made()) << m_scratch.error(); }

    std::string path(const std::string& name) const { return m_scratch.path(name); }

private:
    sg::testing::ScratchFolder m_scratch { "sinegraph-render-test" };
};

// The colour of pixel (x, y) of a 32-bit BMP file, 0x00RRGGBB; rows may be
// stored bottom-up or top-down, as the header's height says.
std::uint32_t bmpPixel(const std::vector<std::uint8_t>& file, int x, int y)
{
    // Reads four bytes, lowest first: 5e 03 00 00 is 862. The bytes are widened to unsigned before
    // the shifts, and the result is made signed so that a negative height, which marks rows stored
    // top-down, can be recognised. Reading past the end throws through at().
    const auto field = [&](std::size_t at) {
        return static_cast<std::int32_t>(std::uint32_t(file.at(at)) | std::uint32_t(file.at(at + 1)) << 8
            | std::uint32_t(file.at(at + 2)) << 16 | std::uint32_t(file.at(at + 3)) << 24);
    };
    const std::int32_t width = field(18);
    const std::int32_t height = field(22);
    // With a positive height the last row comes first in the file: at height 454, y = 0 is found
    // in stored row 453 and y = 453 in row 0.
    const std::int32_t row = height > 0 ? height - 1 - y : y;
    // No padding has to be added per row, since four bytes per pixel already make each row a
    // multiple of four.
    const std::size_t at = std::size_t(field(10)) + (std::size_t(row) * std::size_t(width) + std::size_t(x)) * 4;
    // The bytes lie in the order blue, green, red, so putting the first one lowest gives
    // 0x00RRGGBB. The fourth byte is left out.
    return std::uint32_t(file.at(at)) | std::uint32_t(file.at(at + 1)) << 8 | std::uint32_t(file.at(at + 2)) << 16;
}

TEST_F(RenderFiles, WritesWhatTheProgramWouldSave)
{
    const sg::known::Run& first = sg::known::runs()[0];
    const sg::known::Run& second = sg::known::runs()[1];
    sg::RenderOptions options = withOutput(path("two.bmp"));
    options.curves = { first.curve, second.curve };
    std::ostringstream out;
    sg::runRender(options, out);

    EXPECT_EQ(out.str(), "") << "nothing is printed without --points";
    const std::vector<std::uint8_t> written = sg::testing::fileBytes(path("two.bmp"));
    ASSERT_EQ(written.size(), sg::known::kDesignedFileBytes);

    // The traced points of the worked runs are black (the very last point of
    // each is where the pen ends, not painted), as are the axes on row 227
    // and column 431; the corners away from both curves are white.
    for (const sg::known::Run* run : { &first, &second }) {
        std::vector<sg::Point> painted { run->first };
        painted.insert(painted.end(), run->following.begin(), run->following.end());
        painted.insert(painted.end(), run->ending.begin(), run->ending.end() - 1);
        for (const sg::Point& point : painted)
            EXPECT_EQ(bmpPixel(written, point.x, point.y), 0u) << "(" << point.x << ", " << point.y << ")";
    }
    for (int x = 0; x < sg::kDesignedWidth; ++x)
        EXPECT_EQ(bmpPixel(written, x, 227), 0u) << "row 227, column " << x;
    for (int y = 0; y < sg::kDesignedHeight; ++y)
        EXPECT_EQ(bmpPixel(written, 431, y), 0u) << "column 431, row " << y;
    EXPECT_EQ(bmpPixel(written, 0, 0), 0xffffffu);
    EXPECT_EQ(bmpPixel(written, 861, 453), 0xffffffu);

    // And byte for byte what the window saves: its surface prepared, then
    // each curve traced at the surface's size, encoded.
    sg::Raster raster(sg::kDesignedWidth, sg::kDesignedHeight);
    sg::Canvas canvas(raster);
    sg::preparePlot(canvas);
    for (const sg::known::Run* run : { &first, &second })
        sg::traceSine(canvas, run->curve, sg::kDesignedWidth, sg::kDesignedHeight);
    EXPECT_EQ(sg::testing::byteDifference(written, sg::testing::bmpBytes(raster)), "") << "the file differs from the encoded surface";
}

TEST_F(RenderFiles, FailedSaveThrowsAndPrintsNothing)
{
    sg::RenderOptions options = withOutput(path("missing/y.bmp"));
    options.points = true;
    options.curves = { { 1, 1, 3, 0 } };
    std::ostringstream out;
    try {
        sg::runRender(options, out);
        FAIL() << "saving into a missing folder succeeded";
    } catch (const sg::Error& error) {
        EXPECT_EQ(std::string(error.what()), "cannot create '" + path("missing/y.bmp") + "': No such file or directory");
    }
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(std::filesystem::exists(path("missing")));
}

TEST_F(RenderFiles, WriteErrorPartWayInPlaceSaysTheFileIsIncomplete)
{
    // uid 65534 may write the file but not its folder, so it is written in
    // place; its second vectored write (a picture of more rows than one
    // write takes) fails.
    if (::geteuid() != 0)
        GTEST_SKIP() << "writing as another user (uid 65534) needs root";
    std::filesystem::permissions(path(""),
        std::filesystem::perms::owner_all | std::filesystem::perms::group_read | std::filesystem::perms::group_exec
            | std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    {
        std::ofstream old(path("y.bmp"), std::ios::binary);
        old << std::string(100000, 'o');
    }
    std::filesystem::permissions(path("y.bmp"),
        std::filesystem::perms::all & ~std::filesystem::perms::owner_exec & ~std::filesystem::perms::group_exec
            & ~std::filesystem::perms::others_exec);
    sg::RenderOptions options = withOutput(path("y.bmp"));
    options.width = 16;
    options.height = 3000;
    options.curves = { { 1, 1, 3, 0 } };
    const sg::testing::ChildResult child = sg::testing::runInChild([&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            throw sg::testing::Skip(sg::testing::errnoText("cannot become uid 65534"));
        sg::testing::answerSystemCalls({ { __NR_pwritev, EIO, 3 } });
        try {
            sg::renderToFile(options);
        } catch (const sg::Error& error) {
            return std::string(error.what());
        }
        return std::string("saved");
    });
    if (child.status == sg::testing::kSkipStatus)
        GTEST_SKIP() << child.report;
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report, "error writing '" + path("y.bmp") + "': Input/output error; the file is incomplete");
}

// One point as the command prints it: x, a blank, y.
std::string pointText(const sg::Point& p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

TEST(RenderRun, PointsOfEachCurveInOrderWithOneEmptyLineBetween)
{
    // Two of the known runs, the shorter first.
    const sg::known::Run& first = sg::known::runs()[1];
    const sg::known::Run& second = sg::known::runs()[0];
    const sg::RenderOptions options = withCurves({ first.curve, second.curve });
    std::ostringstream out;
    sg::runRender(options, out);

    std::vector<std::string> lines;
    std::istringstream in(out.str());
    // getline() drops the newline and does not tell whether the last line had one, which is why
    // the end of the output is checked separately below.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Each curve's points (one more than its lines), with one empty line between.
    const std::size_t gap = first.lines + 1;
    // A run of n lines has n + 1 points. With runs of 3 and 5 lines that would be 4 + 1 + 6 = 11
    // lines, the empty one at index 4 and the second curve starting at index 5.
    ASSERT_EQ(lines.size(), (first.lines + 1) + 1 + (second.lines + 1)) << out.str().substr(0, 200);
    EXPECT_EQ(lines[0], pointText(first.first));
    EXPECT_EQ(lines[1], pointText(first.following.front()));
    EXPECT_EQ(lines[gap - 1], pointText(first.ending.back()));
    EXPECT_EQ(lines[gap], "");
    EXPECT_EQ(lines[gap + 1], pointText(second.first));
    EXPECT_EQ(lines[gap + 2], pointText(second.following.front()));
    // As the last line is a point, no empty line may follow the last curve: empty lines separate
    // curves and do not end them.
    EXPECT_EQ(lines.back(), pointText(second.ending.back()));
    EXPECT_EQ(out.str().back(), '\n');
}

} // namespace

namespace {

// Batch files: each case is a whole file and what it must give.
struct GoodBatch {
    std::string text;
    // In the order of the lines; empty for a file that holds nothing but blanks and newlines,
    // which is accepted and not an error.
    std::vector<sg::BatchPicture> expected;
};

// The line number counts from 1 and is kept with the picture so that later failures can name the
// line it came from.
sg::BatchPicture pictureAt(int line, sg::RenderOptions options) { return { line, std::move(options) }; }

sg::RenderOptions outputWith(std::string output, std::vector<sg::Curve> curves)
{
    sg::RenderOptions options = withOutput(std::move(output));
    options.curves = std::move(curves);
    return options;
}

// Batch texts hold newlines, tabs and zero bytes; printed through this they stay readable on one
// line of a failure message.
std::string shown(const std::string& text) { return testing::PrintToString(text); }

class BatchGood : public testing::TestWithParam<GoodBatch> {};

TEST_P(BatchGood, GivesThesePictures)
{
    const GoodBatch& good = GetParam();
    const sg::ParsedBatch parsed = sg::parseBatch(good.text);
    ASSERT_TRUE(parsed.bad.empty()) << shown(good.text) << " was refused: " << parsed.bad.report().front();
    ASSERT_EQ(parsed.pictures.size(), good.expected.size()) << shown(good.text);
    for (std::size_t i = 0; i < good.expected.size(); ++i) {
        EXPECT_EQ(parsed.pictures[i].line, good.expected[i].line) << shown(good.text) << ", picture " << i;
        EXPECT_EQ(parsed.pictures[i].options, good.expected[i].options) << shown(good.text) << ", picture " << i;
    }
}

const GoodBatch kGoodBatches[] = {
    GoodBatch { "", {} },
    GoodBatch { "\n \t \n", {} },
    GoodBatch { "--output a.bmp 1,1,0,pi", { pictureAt(1, outputWith("a.bmp", { { 1, 1, 3, 0 } })) } },
    // Empty lines count: the numbers are the file's own line numbers.
    GoodBatch { "\n--output a.bmp\n\n  --output=b.bmp -1,2,-pi,2pi  \n",
        { pictureAt(2, withOutput("a.bmp")), pictureAt(4, outputWith("b.bmp", { { -1, 2, 2, 1 } })) } },
    GoodBatch { "\t--size\t10x20\t--output\ta.bmp\r\n--output b.bmp\r\n",
        { pictureAt(1, withOutput("a.bmp", 10, 20)), pictureAt(2, withOutput("b.bmp")) } },
    // Quotes hold blanks, in a whole word or a part of one; "" is an empty word.
    GoodBatch { "--output \"my graph.bmp\" 3,1,-3pi,3pi", { pictureAt(1, outputWith("my graph.bmp", { { 3, 1, 0, 2 } })) } },
    GoodBatch { "--output=\"a  b\".bmp", { pictureAt(1, withOutput("a  b.bmp")) } },
    GoodBatch { "--output a\"\"b.bmp", { pictureAt(1, withOutput("ab.bmp")) } },
    // Backslash escapes a quote and a backslash, inside quotes or not.
    GoodBatch { "--output a\\\"b.bmp", { pictureAt(1, withOutput("a\"b.bmp")) } },
    GoodBatch { "--output \"a\\\\ \\\"b\\\".bmp\"", { pictureAt(1, withOutput("a\\ \"b\".bmp")) } },
    GoodBatch { "--output a\\\\\\\\b.bmp", { pictureAt(1, withOutput("a\\\\b.bmp")) } },
    // Each line is a picture of its own: options do not carry over.
    GoodBatch { "--size 5x5 --output a.bmp\n--output b.bmp -- -1,1,0,pi",
        { pictureAt(1, withOutput("a.bmp", 5, 5)), pictureAt(2, outputWith("b.bmp", { { -1, 1, 3, 0 } })) } },
    // Comments: a # first on a line, after any blanks; they count as lines.
    GoodBatch { "# pictures\n \t# \"unclosed \\ \n--output a.bmp\n#--output b.bmp\n-o c.png -f bmp",
        { pictureAt(3, withOutput("a.bmp")), pictureAt(5, inFormat(withOutput("c.png"), sg::PictureFormat::Bmp)) } },
};

INSTANTIATE_TEST_SUITE_P(Batch, BatchGood, testing::ValuesIn(kGoodBatches),
    [](const testing::TestParamInfo<GoodBatch>& info) { return std::to_string(info.index); });

struct BadBatch {
    std::string text;
    std::string fragment; // what the error must say, its line's number first
};

class BatchBad : public testing::TestWithParam<BadBatch> {};

TEST_P(BatchBad, IsRefusedNamingTheLine)
{
    const BadBatch& bad = GetParam();
    const sg::ParsedBatch parsed = sg::parseBatch(bad.text);
    ASSERT_EQ(parsed.bad.count, 1u) << shown(bad.text) << ": not one bad line";
    const std::string error = parsed.bad.report().front();
    EXPECT_NE(error.find(bad.fragment), std::string::npos)
        << shown(bad.text) << "\n  error: " << error << "\n  wanted: " << bad.fragment;
    EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

const BadBatch kBadBatches[] = {
    // A missing --output, alone or between good lines.
    BadBatch { "1,1,0,pi", "line 1: no --output" },
    BadBatch { "--output a.bmp\n\n--size 5x5 1,1,0,pi\n--output c.bmp", "line 3: no --output" },
    BadBatch { "--output a.bmp\n--points --output b.bmp 1,1,0,pi", "line 2: option --points has no place in a batch" },
    BadBatch { "--output a.bmp --help", "line 1: option --help has no place in a batch" },
    BadBatch { "--batch other.txt", "line 1: option --batch has no place in a batch" },
    BadBatch { "--output a.bmp --version", "line 1: option --version has no place in a batch" },
    BadBatch { "-o a.bmp -p", "line 1: option -p has no place in a batch" },
    BadBatch { "-o a.png --format jpeg", "line 1: unknown format 'jpeg'" },
    // A # that is not the first of its line is a word like another.
    BadBatch { "--output a.bmp # no comment", "line 1: malformed curve '#'" },
    BadBatch { "\"#\" --output a.bmp", "line 1: malformed curve '#'" },
    // Bad curves and options, with the command line's own texts.
    BadBatch { "--output a.bmp 1,1,0,pi\n--output b.bmp 4,1,0,pi", "line 2: factor A '4' in curve '4,1,0,pi'" },
    BadBatch { "--output a.bmp 1,1,pi,pi", "line 1: lower limit 'pi'" },
    BadBatch { "--output a.bmp \"1,1,0,pi \"", "line 1: upper limit 'pi '" },
    BadBatch { "--output a.bmp --bogus", "line 1: unknown option '--bogus'" },
    BadBatch { "--output", "line 1: option --output needs a file name" },
    BadBatch { "--output \"\" 1,1,0,pi", "line 1: option --output needs a file name" },
    // Quotes and escapes.
    BadBatch { "--output \"a.bmp 1,1,0,pi", "line 1: a double quote is not closed" },
    BadBatch { "\n--output a.bmp\"", "line 2: a double quote is not closed" },
    BadBatch { "--output a\\b.bmp", "line 1: the backslash at column 11 escapes nothing" },
    BadBatch { "--output a.bmp\\", "line 1: the backslash at column 15 escapes nothing" },
    BadBatch { std::string("--output a\0b.bmp", 16), "line 1: a zero byte at column 11" },
    // Pictures written side by side cannot share an output.
    BadBatch { "--output a.bmp\n--output -", "line 2: standard output has no place in a batch" },
    BadBatch { "--output /dev/stdout", "line 1: standard output has no place in a batch" },
};

INSTANTIATE_TEST_SUITE_P(Batch, BatchBad, testing::ValuesIn(kBadBatches),
    [](const testing::TestParamInfo<BadBatch>& info) { return std::to_string(info.index); });

TEST(RenderArgs, BatchStandsAlone)
{
    sg::RenderOptions batch;
    batch.batch = "jobs.txt";
    for (const Args& args : { Args { "--batch", "jobs.txt" }, Args { "--batch=jobs.txt" }, Args { "-b", "jobs.txt" },
             Args { "-bjobs.txt" } }) {
        const sg::ParsedRenderArgs parsed = sg::parseRenderArgs(args);
        ASSERT_TRUE(parsed.value.has_value()) << joined(args) << ": " << parsed.error;
        EXPECT_EQ(*parsed.value, batch) << joined(args);
    }
    const sg::ParsedRenderArgs stdinBatch = sg::parseRenderArgs({ "--batch", "-" });
    ASSERT_TRUE(stdinBatch.value.has_value()) << stdinBatch.error;
    EXPECT_EQ(stdinBatch.value->batch, std::optional<std::string>("-"));

    for (const Args& args : { Args { "--batch", "jobs.txt", "1,1,0,pi" }, Args { "--output", "a.bmp", "--batch=jobs.txt" },
             Args { "--batch=jobs.txt", "--points" }, Args { "-pb", "jobs.txt" }, Args { "-b", "jobs.txt", "-p" } }) {
        const sg::ParsedRenderArgs parsed = sg::parseRenderArgs(args);
        EXPECT_FALSE(parsed.value.has_value()) << joined(args) << " was accepted";
        EXPECT_NE(parsed.error.find("--batch takes nothing else"), std::string::npos) << joined(args) << ": " << parsed.error;
    }
    EXPECT_NE(sg::parseRenderArgs({ "--batch" }).error.find("option --batch needs a file name"), std::string::npos);
    EXPECT_NE(sg::parseRenderArgs({ "--batch=" }).error.find("option --batch needs a file name"), std::string::npos);
}

TEST(Batch, EveryBadLineIsNamedUpToTen)
{
    std::string text;
    for (int n = 1; n <= 25; ++n)
        text += n % 2 == 0 ? "--output p" + std::to_string(n) + ".bmp\n" : "9,1,0,pi\n";
    const sg::ParsedBatch parsed = sg::parseBatch(text);
    EXPECT_EQ(parsed.bad.count, 13u);
    EXPECT_EQ(parsed.pictures.size(), 12u) << "the good lines are still read";
    const std::vector<std::string> report = parsed.bad.report();
    ASSERT_EQ(report.size(), sg::kBadLinesNamed + 1);
    EXPECT_EQ(report[0], "line 1: factor A '9' in curve '9,1,0,pi' is outside -3..3");
    EXPECT_EQ(report[9].substr(0, 8), "line 19:");
    EXPECT_EQ(report[10], "and 3 more bad lines");

    // Lines of both kinds together, in the order of their lines; one more
    // is told as such.
    sg::BadLines outputs;
    for (const int line : { 2, 4, 30 })
        outputs.add(line, "--output names the same file as line 1");
    const sg::BadLines both = sg::BadLines::merged(parsed.bad, outputs);
    EXPECT_EQ(both.count, 16u);
    std::string lines;
    for (const std::string& line : both.report())
        lines += line.substr(0, line.find(':')) + ";";
    EXPECT_EQ(lines, "line 1;line 2;line 3;line 4;line 5;line 7;line 9;line 11;line 13;line 15;and 6 more bad lines;");
    sg::BadLines eleven = outputs;
    for (int line = 31; line < 39; ++line)
        eleven.add(line, "x");
    EXPECT_EQ(eleven.report().back(), "and 1 more bad line");
}

} // namespace

namespace {

TEST_F(RenderFiles, BatchWithoutUnnamedFilesSavesEveryPictureAndLeavesNoTemporary)
{
    // More pictures than named temporary files can wait for a signal's
    // clean-up at once, on every core.
    std::vector<sg::BatchPicture> pictures;
    for (int i = 0; i < 100; ++i) {
        sg::RenderOptions options = withOutput(path("p" + std::to_string(i) + ".bmp"), 40 + i, 30);
        options.curves = { { i % 7 - 3, i / 7 % 7 - 3, i % 4, i % 3 } };
        pictures.push_back({ i + 1, options });
    }
    const auto [status, report] = sg::testing::runInChild([&] {
        sg::testing::refuseUnnamedFiles();
        std::string failures;
        for (const sg::BatchFailure& failure : sg::runBatch(pictures))
            failures += "line " + std::to_string(failure.line) + ": " + failure.message + "\n";
        return failures;
    });
    if (status == sg::testing::kSkipStatus)
        GTEST_SKIP() << report;
    ASSERT_EQ(status, 0) << report;
    EXPECT_EQ(report, "") << "failures";

    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path("")))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names.size(), pictures.size()) << "a temporary file is left, or a picture is missing";
    for (const sg::BatchPicture& picture : pictures) {
        sg::Raster raster(picture.options.width, picture.options.height);
        sg::drawPicture(raster, picture.options);
        EXPECT_EQ(sg::testing::byteDifference(sg::testing::fileBytes(*picture.options.output), sg::testing::bmpBytes(raster)), "")
            << *picture.options.output;
    }
}

} // namespace

namespace {

std::vector<sg::BatchPicture> numberedPictures(const std::function<std::string(int)>& output, int count, int width,
    int height)
{
    std::vector<sg::BatchPicture> pictures;
    for (int i = 0; i < count; ++i) {
        sg::RenderOptions options = withOutput(output(i), width, height);
        options.curves = { { i % 7 - 3, i / 7 % 7 - 3, i % 4, i % 3 } };
        pictures.push_back({ i + 1, options });
    }
    return pictures;
}

// One line of text per failure and an empty string when there is none, so that a test can compare
// against "".
std::string failuresText(const std::vector<sg::BatchFailure>& failures)
{
    std::string text;
    for (const sg::BatchFailure& failure : failures)
        text += "line " + std::to_string(failure.line) + ": " + failure.message + "\n";
    return text;
}

TEST_F(RenderFiles, BatchOutputsThatAreOneFileAreFoundHoweverSpelt)
{
    std::filesystem::create_directory(path("sub"));
    std::ofstream(path("sub/old.bmp")) << "old";
    std::filesystem::create_hard_link(path("sub/old.bmp"), path("hard.bmp"));
    const auto outputs = [](std::vector<std::string> names) {
        std::vector<sg::BatchPicture> pictures;
        for (std::size_t i = 0; i < names.size(); ++i)
            pictures.push_back({ static_cast<int>(i) + 2, withOutput(names[i]) });
        return pictures;
    };
    struct Case {
        std::vector<std::string> outputs;
        std::string error;
    };
    const Case cases[] = {
        { { path("a.bmp"), path("sub/old.bmp"), path("b.bmp") }, "" },
        { { path("a.bmp"), path("sub/../a.bmp") }, "line 3: --output names the same file as line 2\n" },
        { { path("sub/old.bmp"), path("a.bmp"), path("hard.bmp") }, "line 4: --output names the same file as line 2\n" },
        { { path("missing/a.bmp"), path("missing/b.bmp") }, "" },
        { { path("missing/a.bmp"), path("missing/a.bmp") }, "line 3: --output names the same file as line 2\n" },
        // Every such line is named.
        { { path("a.bmp"), path("b.bmp"), path("a.bmp"), path("sub/../b.bmp"), path("a.bmp") },
            "line 4: --output names the same file as line 2\nline 5: --output names the same file as line 3\n"
            "line 6: --output names the same file as line 2\n" },
    };
    for (const Case& c : cases) {
        std::string report;
        for (const std::string& line : sg::checkBatchOutputs(outputs(c.outputs)).report())
            report += line + "\n";
        EXPECT_EQ(report, c.error) << c.outputs.back();
    }
}

TEST_F(RenderFiles, BatchLinesThatOpenOneFileAreWrittenByNeither)
{
    // The batch was checked when y.bmp was not yet a link to x.bmp, as
    // another user's link made after the check makes it: the files opened
    // are compared before a byte is written, and neither line writes x.bmp.
    ASSERT_EQ(::symlink("x.bmp", path("y.bmp").c_str()), 0);
    std::vector<sg::BatchPicture> pictures = numberedPictures(
        [&](int i) { return path(std::string(1, "xyz"[i]) + ".bmp"); }, 3, 50, 40);
    EXPECT_EQ(failuresText(sg::runBatch(pictures, {}, 2)),
        "line 1: --output names the same file as line 2\n"
        "line 2: --output names the same file as line 1\n");
    EXPECT_FALSE(std::filesystem::exists(path("x.bmp")));
    EXPECT_TRUE(std::filesystem::is_symlink(path("y.bmp")));
    sg::RenderOptions single = pictures[2].options;
    single.output = path("single.bmp");
    sg::renderToFile(single);
    EXPECT_EQ(sg::testing::fileBytes(path("z.bmp")), sg::testing::fileBytes(path("single.bmp")));
}

TEST_F(RenderFiles, BatchShortOfMemorySavesWhatSingleCallsWould)
{
    // Eight pictures of 16 MB, on eight threads, in an address space with
    // room for only a few of them at once: a picture that finds no memory
    // beside the others is drawn again alone, as a single call would draw it.
    const std::vector<sg::BatchPicture> pictures = numberedPictures(
        [&](int i) { return path("p" + std::to_string(i) + ".bmp"); }, 8, 2000, 2000);
    const auto [status, report] = sg::testing::runInChild([&] {
        // Mapped now: a single call's room, with the first picture drawn.
        sg::renderToFile(pictures[0].options);
        std::ifstream statm("/proc/self/statm");
        std::uint64_t pages = 0;
        statm >> pages;
        const rlimit limit { pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + (48u << 20),
            RLIM_INFINITY };
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            throw sg::testing::Skip("cannot limit the address space");
        return failuresText(sg::runBatch(pictures, {}, 8));
    });
    if (status == sg::testing::kSkipStatus)
        GTEST_SKIP() << report;
    ASSERT_EQ(status, 0) << report;
    EXPECT_EQ(report, "");
    for (const sg::BatchPicture& picture : pictures)
        EXPECT_EQ(std::filesystem::file_size(*picture.options.output), 2000u * 2000u * 4u + 54u) << *picture.options.output;
}

TEST_F(RenderFiles, BatchSavesWhatSingleSavesInLineOrderWouldOnAFullDisk)
{
    // Eight old pictures of 250 KB on a 3.2 MiB tmpfs: one new copy at a
    // time fits beside them, eight at once do not.
    const std::string disk = path("disk");
    std::filesystem::create_directory(disk);
    const std::vector<sg::BatchPicture> pictures = numberedPictures(
        [&](int i) { return disk + "/p" + std::to_string(i) + ".bmp"; }, 8, 250, 250);
    const auto [status, report] = sg::testing::runInChild([&] {
        if (const std::string why = sg::testing::enterPrivateMounts(); !why.empty())
            throw sg::testing::Skip(why);
        if (const std::string why = sg::testing::mountTmpfs(disk, "size=3276k"); !why.empty())
            throw sg::testing::Skip(why);
        const std::string old(250054, 'o');
        for (const sg::BatchPicture& picture : pictures) {
            std::ofstream out(*picture.options.output, std::ios::binary);
            out << old;
            if (!out.flush())
                return "cannot write the old picture " + *picture.options.output;
        }
        // One at a time, in the order of the lines, each fits.
        std::string report = failuresText(sg::runBatch(pictures, {}, 4)) + "|";
        for (const sg::BatchPicture& picture : pictures) {
            std::ofstream out(*picture.options.output, std::ios::binary | std::ios::trunc);
            out << old;
        }
        for (const sg::BatchPicture& picture : pictures) {
            try {
                sg::renderToFile(picture.options);
            } catch (const sg::Error& error) {
                report += "alone, line " + std::to_string(picture.line) + ": " + error.what() + "\n";
            }
        }
        // The files as the batch left them must be the new pictures.
        report += "|";
        for (const sg::BatchPicture& picture : pictures) {
            sg::Raster raster(picture.options.width, picture.options.height);
            sg::drawPicture(raster, picture.options);
            if (sg::testing::fileBytes(*picture.options.output) != sg::testing::bmpBytes(raster))
                report += *picture.options.output + " is not the new picture\n";
        }
        return report + "|" + std::to_string(std::distance(std::filesystem::directory_iterator(disk), {}));
    });
    if (status == sg::testing::kSkipStatus)
        GTEST_SKIP() << report;
    ASSERT_EQ(status, 0) << report;
    EXPECT_EQ(report, "|||8") << "the batch's failures | single saves' failures | wrong files | files in the folder";
}

TEST_F(RenderFiles, BatchLeavesNothingAfterASignal)
{
    // Signalled at random moments while many named temporary files, or many
    // new names made empty by their saves' opens, come and go on every core:
    // nothing is left but whole pictures.
    struct Case {
        const char* what;
        bool unnamedFiles;
        bool newNames; // each batch's files removed again, so every save makes its name
    };
    const Case cases[] = {
        { "without unnamed files", false, false },
        { "to new names", true, true },
    };
    const std::vector<sg::BatchPicture> pictures = numberedPictures(
        [&](int i) { return path("p" + std::to_string(i) + ".bmp"); }, 400, 120, 90);
    std::mt19937 random(12345);
    for (const Case& c : cases) {
        std::string left;
        int signalled = 0;
        for (int trial = 0; trial < 40; ++trial) {
            const int signal = std::array<int, 5> { SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGALRM }[static_cast<std::size_t>(trial % 5)];
            int ready[2];
            ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
            std::fflush(nullptr);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(ready[0]);
                try {
                    if (!c.unnamedFiles)
                        sg::testing::refuseUnnamedFiles();
                } catch (const sg::testing::Skip&) {
                    ::_exit(sg::testing::kSkipStatus);
                }
                sg::cleanUpOnTerminatingSignals();
                (void)!::write(ready[1], "r", 1);
                for (;;) {
                    sg::runBatch(pictures);
                    for (const sg::BatchPicture& picture : pictures) {
                        if (c.newNames)
                            ::unlink(picture.options.output->c_str());
                    }
                }
            }
            ::close(ready[1]);
            char byte = 0;
            const bool started = ::read(ready[0], &byte, 1) == 1;
            ::close(ready[0]);
            if (started)
                ::usleep(std::uniform_int_distribution<useconds_t>(2000, 60000)(random));
            ::kill(pid, signal);
            int wait = 0;
            ASSERT_EQ(::waitpid(pid, &wait, 0), pid);
            if (WIFEXITED(wait) && WEXITSTATUS(wait) == sg::testing::kSkipStatus)
                GTEST_SKIP() << "cannot filter system calls here (seccomp)";
            EXPECT_TRUE(WIFSIGNALED(wait) && WTERMSIG(wait) == signal)
                << c.what << ", trial " << trial << ": it did not die of " << strsignal(signal);
            ++signalled;
            int temporaries = 0;
            int empty = 0;
            for (const auto& entry : std::filesystem::directory_iterator(path(""))) {
                if (entry.path().extension() == ".tmp") {
                    ++temporaries;
                    std::filesystem::remove(entry.path());
                } else if (std::filesystem::file_size(entry.path()) == 0) {
                    ++empty;
                    std::filesystem::remove(entry.path());
                }
            }
            if (temporaries != 0 || empty != 0)
                left += std::string(c.what) + ", trial " + std::to_string(trial) + " (" + strsignal(signal)
                    + "): " + std::to_string(temporaries) + " temporaries, " + std::to_string(empty) + " empty\n";
        }
        EXPECT_EQ(signalled, 40) << c.what;
        EXPECT_EQ(left, "") << "files left after the signal";
    }
}

} // namespace
