// SPDX-License-Identifier: MIT
#pragma once
// sinegraph-render: the picture of the program drawn without a window.
// parseRenderArgs() turns the command's arguments into options, or into the
// one-line text of what is wrong with them; it touches nothing outside.
// runRender() prepares the surface, draws the curves in order as the window
// does at an unresized picture area, and saves and prints what was asked.

#include "Error.h"
#include "plot/Curve.h"
#include "plot/PlotFrame.h"
#include "plot/Raster.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sg {

// The largest side of a picture, in pixels, either way.
inline constexpr int kRenderMaxSide = 16384;

// The command's exit statuses.
inline constexpr int kRenderExitDone = 0;
inline constexpr int kRenderExitNotWritten = 1; // a picture could not be written
// Bad arguments; in a batch, a bad line, and then nothing is written.
inline constexpr int kRenderExitBadArguments = 2;
// Standard output could not be written (the picture, if any, was saved).
inline constexpr int kRenderExitNoStdout = 3;

struct RenderOptions {
    bool help = false; // --help: print the usage and do nothing else
    std::optional<std::string> batch; // --batch FILE: the pictures are in FILE ("-": standard input)
    int width = kDesignedWidth;
    int height = kDesignedHeight;
    std::optional<std::string> output; // the BMP file to write, as given
    bool points = false;
    std::vector<Curve> curves;

    bool operator==(const RenderOptions& other) const
    {
        return help == other.help && batch == other.batch && width == other.width && height == other.height && output == other.output
            && points == other.points && curves == other.curves;
    }
    bool operator!=(const RenderOptions& other) const { return !(*this == other); }
};

// What every reader of the command's text gives: the value read or, when the
// text is bad, what is wrong with it: one line, without the program's name.
// What it echoes of the user's text is always in quotes, quoted as
// quotedFileName() quotes, and cut after 60 characters with "..." behind.
template<typename T>
struct Parsed {
    std::optional<T> value;
    std::string error;

    static Parsed failure(std::string error) { return { std::nullopt, std::move(error) }; }
};

using ParsedRenderArgs = Parsed<RenderOptions>;

// The arguments after the program's name.
ParsedRenderArgs parseRenderArgs(const std::vector<std::string>& args);

// One picture of a batch file and the number of its line, counted from 1.
struct BatchPicture {
    int line = 0;
    RenderOptions options;
};

// Either every picture of a batch or, when any line is bad, what is wrong
// with the first bad line: "line N: ...".
using ParsedBatch = Parsed<std::vector<BatchPicture>>;

// Splits one line of a batch into its words. Blanks (spaces and tabs)
// separate words; double quotes hold a word, or part of one, with blanks;
// a backslash escapes a double quote or a backslash and nothing else.
Parsed<std::vector<std::string>> splitBatchLine(std::string_view line);

// A batch: each non-empty line is one picture, with the options and curves
// of a command line. Each needs its own --output; --points, --help and
// --batch have no place in it.
ParsedBatch parseBatch(std::string_view text);

// "A,B,LOWER,UPPER" with the limits' command texts ("-3pi", "0", "2pi"),
// which parseRenderArgs() reads back as the same curve.
std::string curveText(const Curve& curve);

// The text --help prints.
std::string renderUsage();

// Draws the picture; with an output, writes it with saveBmp(), or to
// standard output for "-" (and through it for any other name of the file
// behind it); with points, prints each curve's
// traced points as "col row" lines, the curves separated by one empty line.
// Throws Error when the picture cannot be written, before anything is
// printed; its message (commandMessage()) names the file as
// absoluteOutputPath() and quotedFileName() show it (links are not resolved, so error texts show the
// path the user meant), or begins with "standard output: ". Expects options
// that parseRenderArgs() accepted.
void runRender(const RenderOptions& options, std::ostream& out);

// The drawing and the file of runRender() alone, for options with an output.
void renderToFile(const RenderOptions& options);

// Prepares the raster (of the options' size) and draws the options' curves
// on it in order, as runRender() does.
void drawPicture(Raster& raster, const RenderOptions& options);

// An output path as messages show it: unchanged when absolute, otherwise
// joined to the current folder; as given when the current folder has no
// name the system can give (one deeper than PATH_MAX).
std::string absoluteOutputPath(const std::string& path);

// A file name for a message, as coreutils quotes names (its shell-escape
// style in a UTF-8 locale), so that a shell reads it back and a terminal
// shows it on one line: unchanged when plain; in single quotes when it holds
// a blank or a character a shell treats specially, or in double quotes when
// the only such character is a single quote (else each is '\''); each run of
// controls (C0, DEL, C1), line and paragraph separators, bidi controls and
// bytes that are not UTF-8 as $'...' with C escapes, octal for each byte of
// a multi-byte character, as in 'a'$'\033''b'. coreutils prints the bidi
// controls as they are; here they are escaped, as they would reorder the
// message around the name.
std::string quotedFileName(std::string_view name);

// Whether an output names standard output: "-", or any name of the file
// behind it ("/dev/stdout", "/proc/self/fd/1", the file's own name).
bool isStandardOutput(const std::string& output);

// The command's text of an error: a write error names the file and the cause
// ("NAME": Stream write error (No space left on device)) and says when the
// file, written in place, is left incomplete; any other error says what it
// says.
std::string commandMessage(const Error& error);

} // namespace sg
