// SPDX-License-Identifier: MIT
#pragma once
// sinegraph-render's arguments: the options and curves of one picture, the
// reading of a command line into them, and the usage text that tells them.
// parseRenderArgs() gives the options, or the one-line text of what is
// wrong with them; it touches nothing outside.

#include "plot/Curve.h"
#include "plot/PlotFrame.h"

#include <optional>
#include <string>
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
// Standard output's reader closed it before the end (the picture, if any,
// was saved): the status a shell shows for a command that a closed pipe
// ends, 128 + SIGPIPE, without a message. SIGPIPE itself is ignored so that
// a save to a file is never cut off midway.
inline constexpr int kRenderExitClosedPipe = 141;

// How a picture file is written.
enum class PictureFormat {
    Bmp,
    Png
};

struct RenderOptions {
    bool help = false;                // --help: print the usage and do nothing else
    bool version = false;             // --version: print the version and do nothing else
    std::optional<std::string> batch; // --batch FILE: the pictures are in FILE ("-": standard input)
    int width = kDesignedWidth;
    int height = kDesignedHeight;
    std::optional<std::string> output;   // the picture file to write, as given
    std::optional<PictureFormat> format; // --format; else as pictureFormat() tells
    bool points = false;
    std::vector<Curve> curves;

    bool operator==(const RenderOptions& other) const
    {
        return help == other.help && version == other.version && batch == other.batch && width == other.width
            && height == other.height && output == other.output && format == other.format && points == other.points
            && curves == other.curves;
    }
    bool operator!=(const RenderOptions& other) const { return !(*this == other); }
};

// What every reader of the command's text gives: the value read or, when the
// text is bad, what is wrong with it: one line, without the program's name.
// What it echoes of the user's text is as echoedText() gives it: in quotes,
// and cut after 60 characters with "..." behind.
template<typename T>
struct Parsed {
    std::optional<T> value;
    std::string error;

    static Parsed failure(std::string error) { return { std::nullopt, std::move(error) }; }
};

using ParsedRenderArgs = Parsed<RenderOptions>;

// The arguments after the program's name.
ParsedRenderArgs parseRenderArgs(const std::vector<std::string>& args);

// The format of the options' picture: --format's, else PNG for an output
// whose name ends in ".png" in any letter case, else BMP (standard output
// "-" too).
PictureFormat pictureFormat(const RenderOptions& options);

// "A,B,LOWER,UPPER" with the limits' command texts ("-3pi", "0", "2pi"),
// which parseRenderArgs() reads back as the same curve.
std::string curveText(const Curve& curve);

// The text --help prints.
std::string renderUsage();

// The text --version prints.
std::string renderVersion();

// The text --facts prints: what a curve is made of and the largest side, as
// one JSON object, for the tests to read what the usage tells people.
std::string renderFacts();

} // namespace sg
