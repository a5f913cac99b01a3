// SPDX-License-Identifier: MIT
#pragma once
// sinegraph-render: the picture of the program drawn without a window.
// parseRenderArgs() turns the command's arguments into options, or into the
// one-line text of what is wrong with them; it touches nothing outside.
// runRender() prepares the surface, draws the curves in order as the window
// does at an unresized picture area, and saves and prints what was asked.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sg {

inline constexpr int kRenderDefaultWidth = 862;
inline constexpr int kRenderDefaultHeight = 454;
inline constexpr int kRenderMaxSide = 16384;

// One curve, A sin(B x) from a lower to an upper limit. The limits are kept as
// their positions in the dialog's lists; the core owns their values.
struct RenderCurve {
    int a = 0;
    int b = 0;
    int lowerIndex = 0; // into lowerLimitItems()
    int upperIndex = 0; // into upperLimitItems()

    bool operator==(const RenderCurve& other) const
    {
        return a == other.a && b == other.b && lowerIndex == other.lowerIndex && upperIndex == other.upperIndex;
    }
    bool operator!=(const RenderCurve& other) const { return !(*this == other); }
};

struct RenderOptions {
    bool help = false; // --help: print the usage and do nothing else
    int width = kRenderDefaultWidth;
    int height = kRenderDefaultHeight;
    std::optional<std::string> output; // the BMP file to write, as given
    bool points = false;
    std::vector<RenderCurve> curves;

    bool operator==(const RenderOptions& other) const
    {
        return help == other.help && width == other.width && height == other.height && output == other.output
            && points == other.points && curves == other.curves;
    }
    bool operator!=(const RenderOptions& other) const { return !(*this == other); }
};

// Either options or, when the arguments are bad, what is wrong: one line,
// without the program's name, with any control character of the user's text
// written as \xNN.
struct ParsedRenderArgs {
    std::optional<RenderOptions> options;
    std::string error;
};

// The arguments after the program's name.
ParsedRenderArgs parseRenderArgs(const std::vector<std::string>& args);

// "A,B,LOWER,UPPER" with the short limit texts ("-3pi", "0", "2pi"), which
// parseRenderArgs() reads back as the same curve.
std::string curveText(const RenderCurve& curve);

// The text --help prints.
std::string renderUsage();

// Draws the picture; with an output, writes it with saveBmp(), or to
// standard output for "-" and "/dev/stdout"; with points, prints each curve's
// traced points as "col row" lines, the curves separated by one empty line.
// Throws Error when the picture cannot be written, before anything is
// printed; its message names the file as absoluteOutputPath() and
// quotedFileName() show it (links are not resolved, so error texts show the
// path the user meant), or begins with "standard output: ". Expects options
// that parseRenderArgs() accepted.
void runRender(const RenderOptions& options, std::ostream& out);

// An output path as messages show it: unchanged when absolute, otherwise
// joined to the current folder; as given when the current folder has no
// name the system can give (one deeper than PATH_MAX).
std::string absoluteOutputPath(const std::string& path);

// A file name for a message: unchanged unless it holds control characters;
// then in single quotes with those characters escaped as $'\033', as
// coreutils quotes file names.
std::string quotedFileName(std::string_view name);

// Whether an output names standard output: "-", "/dev/stdout", "/dev/fd/1".
bool isStandardOutput(const std::string& output);

} // namespace sg
