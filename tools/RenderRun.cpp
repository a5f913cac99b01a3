// SPDX-License-Identifier: MIT
// The run of sinegraph-render: the picture drawn, saved to its file or
// written to standard output, the traced points printed, and the command's
// text of the errors on the way.
#include "RenderRun.h"

#include "Error.h"
#include "RenderOptions.h"
#include "RenderQuoting.h"
#include "io/BmpFile.h"
#include "io/FileReplacement.h"
#include "io/PictureFile.h"
#include "io/RealPlace.h"
#include "plot/Canvas.h"
#include "plot/PlotFrame.h"
#include "plot/Raster.h"
#include "plot/SineTrace.h"

#include <cassert>
#include <filesystem>
#include <ostream>
#include <system_error>

#include <unistd.h>

namespace sg {

std::string absoluteOutputPath(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    std::error_code error;
    const std::string folder = std::filesystem::current_path(error).string();
    if (error || folder.empty())
        return path; // a folder too deep to name: the name as given says enough
    return folder + (folder.back() == '/' ? "" : "/") + path;
}

bool isStandardOutput(const std::string& output)
{
    return namesStandardOutput(output);
}

std::string commandMessage(const Error& error)
{
    const auto* write = dynamic_cast<const WriteError*>(&error);
    if (!write)
        return error.what();
    std::string message = "\"" + write->file() + "\": " + std::string(kStreamWriteError) + " ("
        + causeText(write->cause()) + ")";
    if (write->leftIncomplete())
        message += "; the file is incomplete";
    return message;
}

namespace {

// The picture into standard output as it was given: a pipe, a terminal, or a
// file opened by the shell, to which it is appended after ">>".
void writeToStandardOutput(Raster& raster, const std::string& output)
{
    try {
        FileReplacement file(FileReplacement::GivenDescriptor { STDOUT_FILENO }, bmpFileSize(raster),
            quotedFileName(output));
        writeBmpFromSpentRaster(raster, file);
        file.commit();
    } catch (const WriteError& error) {
        throw Error("standard output: " + std::string(kStreamWriteError) + " (" + causeText(error.cause()) + ")");
    } catch (const Error& error) {
        throw Error(std::string("standard output: ") + error.what());
    }
}

} // namespace

void drawPicture(Raster& raster, const RenderOptions& options)
{
    Canvas canvas(raster);
    preparePlot(canvas);
    for (const Curve& curve : options.curves)
        traceSine(canvas, curve, raster.width(), raster.height());
}

void renderToFile(const RenderOptions& options)
{
    assert(options.output);
    // preparePlot() paints every pixel, so the raster is filled only there.
    Raster raster(options.width, options.height, Raster::Unfilled {});
    drawPicture(raster, options);
    if (*options.output == "-") {
        writeToStandardOutput(raster, *options.output);
        return;
    }
    // Opened by the name as given, which the system can always take, and
    // named in messages in full, as the user may not see which folder. The
    // raster is drawn only to be saved, so it is written straight from its
    // own memory: no second copy of the picture.
    try {
        FileReplacement file(*options.output, bmpFileSize(raster), quotedFileName(absoluteOutputPath(*options.output)));
        writeBmpFromSpentRaster(raster, file);
        file.commit();
    } catch (const WriteError& error) {
        throw Error(commandMessage(error));
    }
}

void runRender(const RenderOptions& options, std::ostream& out)
{
    if (options.help) {
        out << renderUsage();
        return;
    }

    if (options.output)
        renderToFile(options);

    if (options.points) {
        bool first = true;
        for (const Curve& curve : options.curves) {
            if (!first)
                out << '\n';
            first = false;
            const std::vector<Point> points = sinePoints(curve, options.width, options.height);
            for (const Point& point : points)
                out << point.x << ' ' << point.y << '\n';
        }
    }
}

} // namespace sg
