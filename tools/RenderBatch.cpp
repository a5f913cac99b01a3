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
#include "io/FileReplacement.h"
#include "io/RealPlace.h"
#include "io/ReplacementGroup.h"
#include "plot/Raster.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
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

// What standard output and standard error were when the program started,
// however a line names them.
const char* standardStreamHolding(const FileId& id)
{
    const FileId standard[] = { startingStandardFile(1), startingStandardFile(2) };
    if (id.name.empty() && id == standard[0])
        return "standard output";
    if (id.name.empty() && id == standard[1])
        return "standard error";
    return nullptr;
}

std::string noPlaceInABatch(const char* stream)
{
    return std::string(stream) + " has no place in a batch: give each picture a file";
}

std::string sameFileAs(int line)
{
    return "--output names the same file as line " + std::to_string(line);
}

// Runs work(reports) on this thread (reports: true) and on up to helpers
// more, and calls progress() every tenth of a second until all are done.
template<typename Work>
void onThreads(unsigned helpers, const Work& work, const std::function<void()>& progress)
{
    std::mutex lock;
    std::condition_variable finished;
    std::atomic<unsigned> working { 0 };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < helpers; ++t) {
        try {
            working.fetch_add(1);
            workers.emplace_back([&] {
                work(false);
                working.fetch_sub(1);
                // Taking the lock once orders this with the caller's check
                // before it waits, so no wake-up is lost.
                {
                    const std::lock_guard<std::mutex> guard(lock);
                }
                finished.notify_one();
            });
        } catch (const std::system_error&) {
            working.fetch_sub(1);
            break; // fewer threads than cores is slower, not wrong
        }
    }
    work(true);
    {
        // The last pieces of work are the others'; the progress goes on
        // while they finish.
        std::unique_lock<std::mutex> guard(lock);
        while (working.load() != 0) {
            finished.wait_for(guard, std::chrono::milliseconds(100));
            if (progress)
                progress();
        }
    }
    for (std::thread& worker : workers)
        worker.join();
}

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
    BadLines bad;
    std::map<FileId, int> lines;        // each file's first line
    std::map<std::string, int> unknown; // the outputs whose file cannot be found, as spelt
    for (const BatchPicture& picture : pictures) {
        FileId id;
        int earlier = 0;
        if (identifyFile(*picture.options.output, id) == 0) {
            if (const char* stream = standardStreamHolding(id)) {
                bad.add(picture.line, noPlaceInABatch(stream));
                continue;
            }
            earlier = lines.emplace(id, picture.line).first->second;
        } else {
            // The save says why there is no such file; the same spelling
            // twice is still one file.
            earlier = unknown.emplace(*picture.options.output, picture.line).first->second;
        }
        if (earlier != picture.line)
            bad.add(picture.line, sameFileAs(earlier));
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

    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    // Each worker holds a raster of the largest size it drew, so big pictures
    // share out a budget instead of taking a raster each on every core.
    std::size_t largest = 1;
    for (const BatchPicture& picture : pictures)
        largest = std::max(largest, static_cast<std::size_t>(picture.options.width) * static_cast<std::size_t>(picture.options.height) * 4);
    threads = static_cast<unsigned>(std::clamp<std::size_t>(kRasterBudget / largest, 1, threads));

    std::vector<std::unique_ptr<FileReplacement>> files(total);
    // The files that lines of earlier rounds saved, as they are now, so that
    // a later line that reaches one is found too; and each line's file once
    // it is saved: its new file, or the file it wrote into. Nothing else of
    // an earlier round is kept: the number of a file that is gone may be a
    // new file's now.
    std::map<FileId, std::size_t> saved;
    std::vector<FileId> savedAs(total);

    auto open = [&](std::size_t i) {
        const std::string& output = *pictures[i].options.output;
        try {
            // Named in messages as a single call names it, in the same words.
            files[i] = std::make_unique<FileReplacement>(output, shownOutput(output));
        } catch (const Error& error) {
            group.failed(i, Error(commandMessage(error), error.cause()));
        } catch (const std::bad_alloc&) {
            group.failed(i, Error("not enough memory for the picture", ENOMEM));
        }
    };

    // The files themselves, before a byte is written: a line whose file is
    // another line's (a link changed since the batch was checked, a
    // /dev/fd name of one of the program's own descriptors) is written by
    // neither, and standard output by a name that appeared meanwhile has no
    // place in a batch either.
    auto check = [&](std::size_t first, std::size_t end) {
        // Every file of the round is open, so no number of theirs is reused.
        std::map<FileId, std::size_t> reached = saved;
        std::vector<std::string> collisions(total);
        for (std::size_t i = first; i < end; ++i) {
            if (!files[i])
                continue;
            if (const char* stream = standardStreamHolding(files[i]->target())) {
                collisions[i] = noPlaceInABatch(stream);
                continue;
            }
            std::vector<FileId> ids { files[i]->target() };
            if (std::optional<FileId> fresh = files[i]->newFile())
                ids.push_back(std::move(*fresh));
            savedAs[i] = ids.back();
            for (FileId& id : ids) {
                const auto [at, added] = reached.emplace(std::move(id), i);
                const std::size_t other = at->second;
                if (added || other == i)
                    continue;
                collisions[i] = sameFileAs(pictures[other].line);
                if (files[other] && collisions[other].empty())
                    collisions[other] = sameFileAs(pictures[i].line);
            }
        }
        for (std::size_t i = first; i < end; ++i) {
            if (!collisions[i].empty())
                group.failed(i, Error(collisions[i]), std::move(files[i]));
        }
    };

    auto save = [&](std::unique_ptr<Raster>& raster, std::size_t i) {
        // The group is told of the file too: what went through a device is
        // not written again.
        std::unique_ptr<FileReplacement>& file = files[i];
        const RenderOptions& options = pictures[i].options;
        try {
            draw(raster, options);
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
            group.failed(i, Error("not enough memory for the picture", ENOMEM), std::move(file));
        }
    };

    while (!group.done()) {
        const std::size_t first = group.first();
        const std::size_t end = group.end();
        const unsigned helpers = static_cast<unsigned>(std::min<std::size_t>(threads, end - first)) - 1;

        std::atomic<std::size_t> next { first };
        const auto openAll = [&](bool) {
            for (std::size_t i; (i = next.fetch_add(1)) < end;) {
                if (group.wanted(i))
                    open(i);
            }
        };
        onThreads(helpers, openAll, {});
        check(first, end);

        const std::size_t settled = group.settled();
        std::atomic<std::size_t> handled { 0 };
        const auto shown = [&] { return std::min(total, settled + handled.load()); };
        const auto saveAll = [&](bool reports) {
            std::unique_ptr<Raster> raster;
            for (std::size_t i; (i = next.fetch_add(1)) < end;) {
                if (!group.wanted(i) || !files[i])
                    continue;
                save(raster, i);
                handled.fetch_add(1);
                if (reports && progress)
                    progress(shown(), total);
            }
        };
        const auto report = [&] {
            if (progress)
                progress(shown(), total);
        };
        next = first;
        onThreads(helpers, saveAll, report);
        group.commit();
        for (std::size_t i = first; i < end; ++i) {
            if (group.saved(i))
                saved.emplace(savedAs[i], i);
        }
    }
    if (progress)
        progress(total, total);

    std::vector<BatchFailure> failures;
    for (ReplacementGroup::Failure& failure : group.failures())
        failures.push_back({ pictures[failure.index].line, std::move(failure.message) });
    return failures;
}

} // namespace sg
