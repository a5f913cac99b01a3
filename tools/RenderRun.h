// SPDX-License-Identifier: MIT
#pragma once
// sinegraph-render's run: runRender() prepares the surface, draws the curves
// in order as the window does at an unresized picture area, and saves and
// prints what was asked; and the command's texts of where its output goes
// and of what went wrong there.

#include "Error.h"
#include "RenderOptions.h"
#include "plot/Raster.h"

#include <exception>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>

namespace sg {

class FileReplacement;

// Thrown when standard output's reader has closed it (EPIPE): the command
// then ends quietly with kRenderExitClosedPipe, as a closed pipe ends other
// commands.
class StandardOutputClosed : public std::exception {
public:
    const char* what() const noexcept override { return "standard output was closed"; }
};

// Draws the picture; with an output, writes it (renderToFile()); with
// points, prints each curve's traced points as "col row" lines, the curves
// separated by one empty line. Throws Error when the picture cannot be
// written, before anything is printed, with the command's text of it
// (commandMessage()), and StandardOutputClosed. Expects options that
// parseRenderArgs() accepted.
void runRender(const RenderOptions& options, std::ostream& out);

// The drawing and the file of runRender() alone, for options with an output.
void renderToFile(const RenderOptions& options);

// Prepares the raster (of the options' size) and draws the options' curves
// on it in order, as runRender() does.
void drawPicture(Raster& raster, const RenderOptions& options);

// The picture drawn on raster written to the options' output in its format
// (pictureFormat()): to standard output for "-", otherwise through a
// FileReplacement of the name as given (or through file, when it is open
// already), left in file written and not yet committed (and, when the
// writing fails, as far as it got). A BMP is written straight from the
// raster's memory, which is fit afterwards only to be painted over whole.
// through, when given, is held while the bytes go through a device or a
// pipe, which takes one picture at a time. Throws as runRender() does.
void writePicture(Raster& raster, const RenderOptions& options, std::unique_ptr<FileReplacement>& file,
    std::mutex* through = nullptr);

// Whether an output names standard output: "-", or any name of the file
// behind it ("/dev/stdout", "/proc/self/fd/1", the file's own name).
bool isStandardOutput(const std::string& output);

// The name of an output as the command's messages show it: as it was given,
// quoted as coreutils' messages quote names; "standard output" for "-".
std::string shownOutput(const std::string& output);

// The command's text of an error of a save, for a FileReplacement told to
// show its file as shownOutput() does: "cannot create NAME: CAUSE",
// "error writing NAME: CAUSE" (adding "; the file is incomplete" for a file
// left so in place), and for the replacement of an existing file that ran
// out of room, that the new picture needs room beside the old file, which is
// kept. file: the replacement the error came from, where there is one. An
// error in the command's words already, or of another kind, says what it
// says.
std::string commandMessage(const Error& error, const FileReplacement* file = nullptr);

} // namespace sg
