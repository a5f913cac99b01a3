// SPDX-License-Identifier: MIT
// A batch from its text to its files: its lines split into words and read
// as pictures, its outputs checked against each other, and its pictures
// drawn and written side by side.
#include "RenderBatch.h"

#include "Error.h"
#include "RenderArgsParsing.h"
#include "RenderQuoting.h"
#include "RenderRun.h"
#include "io/BmpFile.h"
#include "io/FileIdentity.h"
#include "io/FileReplacement.h"
#include "io/PendingTemporaries.h"
#include "io/ReplacementGroup.h"
#include "io/PictureFile.h"
#include "plot/Raster.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <string>
#include <thread>
#include <utility>

namespace sg {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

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

} // namespace

Parsed<std::vector<std::string>> splitBatchLine(std::string_view line)
{
    using Result = Parsed<std::vector<std::string>>;
    std::vector<std::string> words;
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i == line.size())
            return { std::move(words), {} };
        std::string word;
        bool quoted = false;
        for (; i < line.size() && (quoted || !isBlank(line[i])); ++i) {
            const char c = line[i];
            if (c == '\\') {
                if (i + 1 == line.size() || (line[i + 1] != '"' && line[i + 1] != '\\'))
                    return Result::failure("the backslash at column " + std::to_string(i + 1)
                        + " escapes nothing: a backslash escapes only \" and \\");
                word += line[++i];
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == '\0') {
                // A path is handed on as a C string: the zero would end it early.
                return Result::failure("a zero byte at column " + std::to_string(i + 1));
            } else {
                word += c;
            }
        }
        if (quoted)
            return Result::failure("a double quote is not closed");
        words.push_back(std::move(word));
    }
}

void BadLines::add(int line, std::string message)
{
    if (named.size() < kBadLinesNamed)
        named.push_back({ line, std::move(message) });
    ++count;
}

BadLines BadLines::merged(const BadLines& one, const BadLines& other)
{
    // The first lines of both together are among the named ones of each:
    // any line either leaves unnamed comes after all it names.
    std::vector<BatchFailure> all = one.named;
    all.insert(all.end(), other.named.begin(), other.named.end());
    std::stable_sort(all.begin(), all.end(), [](const BatchFailure& a, const BatchFailure& b) { return a.line < b.line; });
    BadLines result;
    for (BatchFailure& failure : all)
        result.add(failure.line, std::move(failure.message));
    result.count = one.count + other.count;
    return result;
}

std::vector<std::string> BadLines::report() const
{
    std::vector<std::string> lines;
    for (const BatchFailure& failure : named)
        lines.push_back("line " + std::to_string(failure.line) + ": " + failure.message);
    if (count > named.size())
        lines.push_back("and " + std::to_string(count - named.size()) + " more bad line" + (count - named.size() == 1 ? "" : "s"));
    return lines;
}

ParsedBatch parseBatch(std::string_view text)
{
    ParsedBatch batch;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // A file written on Windows ends its lines with CR LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos && line[first] == '#')
            continue;

        const Parsed<std::vector<std::string>> words = splitBatchLine(line);
        if (!words.value) {
            batch.bad.add(number, words.error);
            continue;
        }
        if (words.value->empty())
            continue;
        ParsedRenderArgs parsed = parsePictureArgs(*words.value, true);
        if (!parsed.value) {
            batch.bad.add(number, std::move(parsed.error));
            continue;
        }
        // The pictures are written side by side, so they could not share
        // standard output. Other names of it, and two lines for one file,
        // are found by checkBatchOutputs().
        if (isStandardOutput(*parsed.value->output)) {
            batch.bad.add(number, "standard output has no place in a batch: give each picture a file");
            continue;
        }
        batch.pictures.push_back({ number, std::move(*parsed.value) });
    }
    return batch;
}

BadLines checkBatchOutputs(const std::vector<BatchPicture>& pictures)
{
    // What standard output and standard error are, however a line names them.
    const std::pair<int, const char*> standard[] = { { 1, "standard output" }, { 2, "standard error" } };
    std::vector<std::pair<FileIdentity, const char*>> ownFiles;
    for (const auto& [fd, what] : standard) {
        FileIdentity own;
        if (identifyDescriptor(fd, own))
            ownFiles.emplace_back(own, what);
    }
    BadLines bad;
    std::map<FileIdentity, int> lines; // each file's first line
    std::map<std::string, int> unknown; // the outputs whose file cannot be found, as spelt
    for (const BatchPicture& picture : pictures) {
        FileIdentity identity;
        int earlier = 0;
        if (identifyFile(*picture.options.output, identity) == 0) {
            const char* own = nullptr;
            for (const auto& [file, what] : ownFiles) {
                if (file == identity)
                    own = what;
            }
            if (own) {
                bad.add(picture.line, std::string(own) + " has no place in a batch: give each picture a file");
                continue;
            }
            earlier = lines.emplace(identity, picture.line).first->second;
        } else {
            // The save says why there is no such file; the same spelling
            // twice is still one file.
            earlier = unknown.emplace(*picture.options.output, picture.line).first->second;
        }
        if (earlier != picture.line)
            bad.add(picture.line, "--output names the same file as line " + std::to_string(earlier));
    }
    return bad;
}

std::vector<BatchFailure> runBatch(const std::vector<BatchPicture>& pictures, const BatchProgress& progress,
    unsigned threads)
{
    const std::size_t total = pictures.size();
    // A failure is told as a single call tells it: those of the writing in
    // the command's words already, those of the group's commit here.
    ReplacementGroup group(total, [](const Error& error) { return commandMessage(error); });
    // A device or a pipe takes one picture at a time, whole.
    std::mutex through;
    std::mutex progressLock;
    std::condition_variable progressed;

    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    // Each worker holds a raster of the largest size it drew, so big pictures
    // share out a budget instead of taking a raster each on every core; and
    // each may hold a named temporary file, of which the signal handler
    // knows only so many.
    std::size_t largest = 1;
    for (const BatchPicture& picture : pictures)
        largest = std::max(largest, static_cast<std::size_t>(picture.options.width) * static_cast<std::size_t>(picture.options.height) * 4);
    threads = static_cast<unsigned>(std::clamp<std::size_t>(kRasterBudget / largest, 1,
        std::min<std::size_t>(threads, kPendingCapacity)));

    auto save = [&](std::unique_ptr<Raster>& raster, std::size_t i) {
        // The group is told of the file too: what went through a device is
        // not written again.
        std::unique_ptr<FileReplacement> file;
        const RenderOptions& options = pictures[i].options;
        try {
            draw(raster, options);
            // Named in messages as a single call names it, its errors in the
            // same words.
            writePicture(*raster, options, file, &through);
            group.add(i, std::move(file));
        } catch (const Error& error) {
            group.failed(i, error, std::move(file));
        } catch (const StandardOutputClosed&) {
            // Only if a line's file became standard output's after the check.
            group.failed(i, Error("error writing " + shownOutput(*options.output) + ": " + causeText(EPIPE), EPIPE),
                std::move(file));
        } catch (const std::bad_alloc&) {
            raster.reset();
            group.failed(i, Error("not enough memory for the picture"), std::move(file));
        }
    };

    while (!group.done()) {
        const std::size_t end = group.end();
        const std::size_t settled = group.settled();
        std::atomic<std::size_t> next { group.first() };
        std::atomic<std::size_t> handled { 0 };
        const auto shown = [&] { return std::min(total, settled + handled.load()); };
        // The calling thread works too and reports the progress between its
        // pictures.
        auto work = [&](bool reports) {
            std::unique_ptr<Raster> raster;
            for (std::size_t i; (i = next.fetch_add(1)) < end;) {
                if (!group.wanted(i))
                    continue;
                save(raster, i);
                handled.fetch_add(1);
                if (reports && progress) {
                    progress(shown(), total);
                } else {
                    // Taking the lock once orders this with the caller's
                    // check before it waits, so no wake-up is lost.
                    { const std::lock_guard<std::mutex> lock(progressLock); }
                    progressed.notify_one();
                }
            }
        };
        const auto helpers = static_cast<unsigned>(std::min<std::size_t>(threads, end - group.first())) - 1;
        std::vector<std::thread> workers;
        std::atomic<unsigned> working { 0 };
        for (unsigned t = 0; t < helpers; ++t) {
            try {
                working.fetch_add(1);
                workers.emplace_back([&] {
                    work(false);
                    working.fetch_sub(1);
                    { const std::lock_guard<std::mutex> lock(progressLock); }
                    progressed.notify_one();
                });
            } catch (const std::system_error&) {
                working.fetch_sub(1);
                break; // fewer threads than cores is slower, not wrong
            }
        }
        work(true);
        {
            // The last pictures of the round are the others'; the progress
            // goes on while they finish.
            std::unique_lock<std::mutex> lock(progressLock);
            while (working.load() != 0) {
                progressed.wait_for(lock, std::chrono::milliseconds(100));
                if (progress)
                    progress(shown(), total);
            }
        }
        for (std::thread& worker : workers)
            worker.join();
        group.commit();
    }
    if (progress)
        progress(total, total);

    std::vector<BatchFailure> failures;
    for (ReplacementGroup::Failure& failure : group.failures())
        failures.push_back({ pictures[failure.index].line, std::move(failure.message) });
    return failures;
}

} // namespace sg
