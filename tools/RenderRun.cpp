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
#include "io/PngFile.h"
#include "io/RealPlace.h"
#include "plot/Canvas.h"
#include "plot/PlotFrame.h"
#include "plot/Raster.h"
#include "plot/SineTrace.h"

#include <cassert>
#include <cerrno>
#include <ostream>
#include <vector>

#include <unistd.h>

namespace sg {

namespace {

bool lackOfSpace(int cause) { return cause == ENOSPC || cause == EDQUOT; }

bool isOwnDescriptor(const FileReplacement* file)
{
    return file && file->way() == FileReplacement::Way::Through
        && file->reason() == FileReplacement::Reason::OwnDescriptor;
}

// An error of the save of output, in the command's words; a closed standard
// output as StandardOutputClosed.
[[noreturn]] void throwSaveError(const Error& error, const std::string& output, const FileReplacement* file)
{
    if (error.cause() == EPIPE && (output == "-" || isOwnDescriptor(file)))
        throw StandardOutputClosed();
    throw Error(commandMessage(error, file), error.cause());
}

} // namespace

bool isStandardOutput(const std::string& output)
{
    return namesStandardOutput(output);
}

std::string shownOutput(const std::string& output)
{
    return output == "-" ? std::string("standard output") : quotedFileName(output);
}

std::string commandMessage(const Error& error, const FileReplacement* file)
{
    if (const auto* write = dynamic_cast<const WriteError*>(&error)) {
        if (lackOfSpace(write->cause()) && file && file->way() == FileReplacement::Way::Replace
            && file->reason() == FileReplacement::Reason::Replaceable)
            return "cannot replace " + write->file() + ": " + causeText(write->cause())
                + " (the new picture needs room beside the old file; the old file is kept)";
        std::string message = "error writing " + write->file() + ": " + causeText(write->cause());
        if (write->leftIncomplete())
            message += "; the file is incomplete";
        return message;
    }
    if (const auto* create = dynamic_cast<const CreateError*>(&error))
        return "cannot create " + create->file() + ": " + causeText(create->cause());
    return error.what();
}

void drawPicture(Raster& raster, const RenderOptions& options)
{
    Canvas canvas(raster);
    preparePlot(canvas);
    for (const Curve& curve : options.curves)
        traceSine(canvas, curve, raster.width(), raster.height());
}

void writePicture(Raster& raster, const RenderOptions& options, std::unique_ptr<FileReplacement>& file,
    std::mutex* through)
{
    assert(options.output);
    const std::string& output = *options.output;
    // A PNG's size is known once it is encoded; it is small.
    const bool png = pictureFormat(options) == PictureFormat::Png;
    std::vector<std::uint8_t> encoded;
    if (png)
        encoded = encodePng(raster);
    const std::uint64_t size = png ? encoded.size() : bmpFileSize(raster);
    try {
        // Opened by the name as given, which the system can always take.
        if (file)
            file->reserve(size);
        else if (output == "-")
            file = std::make_unique<FileReplacement>(FileReplacement::GivenDescriptor { STDOUT_FILENO }, size,
                shownOutput(output));
        else
            file = std::make_unique<FileReplacement>(output, size, shownOutput(output));
        std::unique_lock<std::mutex> lock;
        if (through && file->way() == FileReplacement::Way::Through)
            lock = std::unique_lock<std::mutex>(*through);
        // The raster is drawn only to be saved, so a BMP is written straight
        // from its own memory: no second copy of the picture.
        if (png)
            file->write(encoded.data(), encoded.size());
        else
            encodeSpentBmp(raster, file->sink());
    } catch (const Error& error) {
        throwSaveError(error, output, file.get());
    }
}

void renderToFile(const RenderOptions& options)
{
    // preparePlot() paints every pixel, so the raster is filled only there.
    Raster raster(options.width, options.height, Raster::Unfilled {});
    drawPicture(raster, options);
    std::unique_ptr<FileReplacement> file;
    writePicture(raster, options, file);
    try {
        file->commit();
    } catch (const Error& error) {
        throwSaveError(error, *options.output, file.get());
    }
}

void runRender(const RenderOptions& options, std::ostream& out)
{
    if (options.help) {
        out << renderUsage();
        return;
    }
    if (options.version) {
        out << renderVersion();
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
            if (!out)
                return; // its reader is gone, or the disk full: main() says which
        }
    }
}

} // namespace sg
