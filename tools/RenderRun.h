// SPDX-License-Identifier: MIT
#pragma once
// sinegraph-render's run: runRender() prepares the surface, draws the curves
// in order as the window does at an unresized picture area, and saves and
// prints what was asked; and the command's texts of where its output goes
// and of what went wrong there.

#include "Error.h"
#include "RenderOptions.h"
#include "plot/Raster.h"

#include <iosfwd>
#include <string>

namespace sg {

// Draws the picture; with an output, writes it with saveBmp(), or to
// standard output for "-" (and through it for any other name of the file
// behind it); with points, prints each curve's traced points as "col row"
// lines, the curves separated by one empty line. Throws Error when the
// picture cannot be written, before anything is printed; its message
// (commandMessage()) names the file as absoluteOutputPath() and
// quotedFileName() show it (links are not resolved, so error texts show the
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

// Whether an output names standard output: "-", or any name of the file
// behind it ("/dev/stdout", "/proc/self/fd/1", the file's own name).
bool isStandardOutput(const std::string& output);

// The command's text of an error: a write error names the file and the cause
// ("NAME": Stream write error (No space left on device)) and says when the
// file, written in place, is left incomplete; any other error says what it
// says.
std::string commandMessage(const Error& error);

} // namespace sg
