// SPDX-License-Identifier: MIT
#include "RenderBatch.h"

#include "BmpFile.h"
#include "Error.h"
#include "io/FileReplacement.h"
#include "PictureFile.h"
#include "Raster.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include <sys/resource.h>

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
    drawPicture(*raster, options);
}

// The memory the workers' rasters may take together, unless one picture
// alone needs more.
constexpr std::size_t kRasterBudget = std::size_t { 512 } << 20;

// A picture on its way: its file written but not yet in place, or its error.
struct Slot {
    std::unique_ptr<FileReplacement> file;
    std::optional<std::string> error;
};

// Every written file of a group stays open until the group is committed, and
// a replacement holds up to three descriptors; a group never needs more than
// the process may open. The soft limit is raised to the hard one first.
std::size_t groupSize()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 64;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    const rlim_t room = limit.rlim_cur == RLIM_INFINITY ? 1u << 20 : limit.rlim_cur;
    return static_cast<std::size_t>(std::clamp<rlim_t>(room > 64 ? (room - 64) / 4 : 1, 1, 4096));
}

// Puts a written group in place: one syncfs() for each file system, then the
// files in the order of their lines, then one flush of each folder. A file
// whose file system could not be flushed as a whole is flushed on its own,
// so that its own failure, if any, is what is reported.
void commit(std::vector<Slot>& slots, std::size_t first, std::size_t end)
{
    std::set<std::uint64_t> flushedDevices;
    std::set<std::uint64_t> triedDevices;
    for (std::size_t i = first; i < end; ++i) {
        FileReplacement* file = slots[i].file.get();
        if (!file || file->way() != FileReplacement::Way::Replace)
            continue;
        const std::uint64_t device = file->folder().device;
        if (!triedDevices.insert(device).second)
            continue;
        try {
            file->flushFileSystem();
            flushedDevices.insert(device);
        } catch (const Error&) {
        }
    }
    // Each folder is flushed after the last rename into it, through the
    // first of its files.
    std::map<FileReplacement::Folder, FileReplacement*> folders;
    for (std::size_t i = first; i < end; ++i) {
        Slot& slot = slots[i];
        if (!slot.file)
            continue;
        try {
            const FileReplacement::Folder folder = slot.file->folder();
            if (flushedDevices.count(folder.device) != 0)
                slot.file->markFlushed();
            slot.file->putInPlace();
            if (slot.file->way() == FileReplacement::Way::Replace)
                folders.emplace(folder, slot.file.get());
        } catch (const Error& error) {
            slot.error = commandMessage(error);
            slot.file.reset();
        }
    }
    for (const auto& [folder, file] : folders)
        file->flushFolder();
    for (std::size_t i = first; i < end; ++i)
        slots[i].file.reset();
}

} // namespace

std::vector<BatchFailure> runBatch(const std::vector<BatchPicture>& pictures, const BatchProgress& progress,
    unsigned threads)
{
    const std::size_t total = pictures.size();
    std::vector<Slot> slots(total);
    std::atomic<std::size_t> done { 0 };
    // Opening a replacement is quick, and one at a time keeps its
    // bookkeeping of temporary names (for the signal handler) to one thread;
    // putting one in place or dropping it does the same. The writing is what
    // runs side by side.
    std::mutex opening;
    std::mutex through;
    std::mutex progressLock;
    std::condition_variable progressed;

    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    // Each worker holds a raster of the largest size it drew, so big pictures
    // share out a budget instead of taking a raster each on every core.
    std::size_t largest = 1;
    for (const BatchPicture& picture : pictures)
        largest = std::max(largest, static_cast<std::size_t>(picture.options.width) * static_cast<std::size_t>(picture.options.height) * 4);
    threads = static_cast<unsigned>(std::clamp<std::size_t>(kRasterBudget / largest, 1, threads));
    const std::size_t group = groupSize();

    for (std::size_t first = 0; first < total; first += group) {
        const std::size_t end = std::min(total, first + group);
        std::atomic<std::size_t> next { first };
        // The calling thread works too and reports the progress between its
        // pictures.
        auto work = [&](bool reports) {
            std::unique_ptr<Raster> raster;
            for (std::size_t i; (i = next.fetch_add(1)) < end;) {
                Slot& slot = slots[i];
                std::unique_ptr<FileReplacement> file;
                try {
                    const RenderOptions& options = pictures[i].options;
                    draw(raster, options);
                    // Named in messages as a single call names it.
                    {
                        const std::lock_guard<std::mutex> lock(opening);
                        file = std::make_unique<FileReplacement>(*options.output, bmpFileSize(*raster),
                            quotedFileName(absoluteOutputPath(*options.output)));
                    }
                    {
                        // A device or a pipe takes one picture at a time, whole.
                        std::unique_lock<std::mutex> lock(through, std::defer_lock);
                        if (file->way() == FileReplacement::Way::Through)
                            lock.lock();
                        writeBmpFromSpentRaster(*raster, *file);
                    }
                    if (file->hasNamedTemporary()) {
                        // Where the file system has no unnamed files, only a
                        // few named ones can be removed on a signal: this
                        // picture is saved on its own, now.
                        file->flushData();
                        const std::lock_guard<std::mutex> lock(opening);
                        file->putInPlace();
                        file->flushFolder();
                        file.reset();
                    }
                    slot.file = std::move(file);
                } catch (const Error& error) {
                    slot.error = commandMessage(error);
                } catch (const std::bad_alloc&) {
                    raster.reset();
                    slot.error = "not enough memory for the picture";
                }
                if (file) {
                    // A failed save drops its temporary file, which is
                    // bookkeeping shared with the opening.
                    const std::lock_guard<std::mutex> lock(opening);
                    file.reset();
                }
                const std::size_t finished = done.fetch_add(1) + 1;
                if (reports && progress) {
                    progress(finished, total);
                } else {
                    // Taking the lock once orders this with the caller's
                    // check before it waits, so no wake-up is lost.
                    { const std::lock_guard<std::mutex> lock(progressLock); }
                    progressed.notify_one();
                }
            }
        };
        const auto helpers = static_cast<unsigned>(std::min<std::size_t>(threads, end - first)) - 1;
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < helpers; ++t) {
            try {
                workers.emplace_back(work, false);
            } catch (const std::system_error&) {
                break; // fewer threads than cores is slower, not wrong
            }
        }
        work(true);
        {
            // The last pictures of the group are the others'; the progress
            // goes on while they finish.
            std::unique_lock<std::mutex> lock(progressLock);
            while (done.load() < end) {
                progressed.wait_for(lock, std::chrono::milliseconds(100));
                if (progress)
                    progress(done.load(), total);
            }
        }
        for (std::thread& worker : workers)
            worker.join();
        commit(slots, first, end);
    }
    if (progress)
        progress(done.load(), total);

    std::vector<BatchFailure> failures;
    for (std::size_t i = 0; i < total; ++i) {
        if (slots[i].error)
            failures.push_back({ pictures[i].line, std::move(*slots[i].error) });
    }
    return failures;
}

} // namespace sg
