// SPDX-License-Identifier: MIT
// sinegraph-render: draws the program's picture without a window, for
// scripts and tests. Exit status 0 when done, 1 when the picture could not be
// written, 2 for bad arguments, 3 when standard output could not be written.

#include "Error.h"
#include "FileReplacement.h"
#include "RenderCommand.h"

#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr const char* kPrefix = "sinegraph-render: ";

} // namespace

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    // A reader that leaves or a file-size limit fails the write, which says
    // so, instead of killing us; an interrupted save leaves no temporary file.
    sg::ignoreSignalsOfFailedWrites();
    sg::removeTemporaryFilesOnSignals();

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);

    const sg::ParsedRenderArgs parsed = sg::parseRenderArgs(args);
    if (!parsed.options) {
        std::cerr << kPrefix << parsed.error << '\n';
        return 2;
    }

    try {
        sg::runRender(*parsed.options, std::cout);
    } catch (const sg::Error& error) {
        std::cerr << kPrefix << error.what() << '\n';
        return 1;
    } catch (const std::bad_alloc&) {
        std::cerr << kPrefix << "not enough memory for the picture\n";
        return 1;
    }

    std::cout.flush();
    if (!std::cout) {
        std::cerr << kPrefix << "cannot write to standard output\n";
        return 3;
    }
    return 0;
}
