// SPDX-License-Identifier: MIT
#include "RenderBatch.h"

#include "BmpFile.h"
#include "Canvas.h"
#include "Error.h"
#include "GraphParams.h"
#include "PlotFrame.h"
#include "Raster.h"
#include "SineTrace.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <thread>

namespace sg {

namespace {

// Each worker keeps one raster and draws every picture of that size on it
// again: preparePlot() fills it white, so nothing of the last picture stays.
void draw(std::unique_ptr<Raster>& raster, const RenderOptions& options)
{
    if (!raster || raster->width() != options.width || raster->height() != options.height) {
        raster.reset();
        raster = std::make_unique<Raster>(options.width, options.height, Raster::Unfilled {});
    }
    Canvas canvas(*raster);
    preparePlot(canvas);
    for (const RenderCurve& curve : options.curves) {
        traceSine(canvas, curve.a, curve.b, lowerLimitAt(curve.lowerIndex), upperLimitAt(curve.upperIndex),
            raster->width(), raster->height());
    }
}

} // namespace

std::vector<BatchFailure> runBatch(const std::vector<BatchPicture>& pictures, const BatchProgress& progress,
    unsigned threads)
{
    const std::size_t total = pictures.size();
    std::vector<std::optional<std::string>> errors(total);
    std::atomic<std::size_t> next { 0 };
    std::atomic<std::size_t> done { 0 };

    // The calling thread works too and reports the progress between its pictures.
    auto work = [&](bool reports) {
        std::unique_ptr<Raster> raster;
        for (std::size_t i; (i = next.fetch_add(1)) < total;) {
            try {
                const std::string path = absoluteOutputPath(*pictures[i].options.output);
                draw(raster, pictures[i].options);
                saveBmp(*raster, path);
            } catch (const Error& error) {
                errors[i] = error.what();
            } catch (const std::bad_alloc&) {
                raster.reset();
                errors[i] = "not enough memory for the picture";
            }
            const std::size_t finished = done.fetch_add(1) + 1;
            if (reports && progress)
                progress(finished, total);
        }
    };

    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, total));
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t)
        workers.emplace_back(work, false);
    work(true);
    for (std::thread& worker : workers)
        worker.join();
    if (progress)
        progress(done.load(), total);

    std::vector<BatchFailure> failures;
    for (std::size_t i = 0; i < total; ++i) {
        if (errors[i])
            failures.push_back({ pictures[i].line, std::move(*errors[i]) });
    }
    return failures;
}

} // namespace sg
