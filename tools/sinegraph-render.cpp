// SPDX-License-Identifier: MIT
// sinegraph-render: draws the program's picture without a window, for
// scripts and tests. Its exit statuses are the kRenderExit constants of
// RenderOptions.h.
//
// Standard output and errors go through stdio, not <iostream>: setting up
// the standard streams and their locale at start would cost every call about
// 1 MiB of memory, for output that only --points and --help print.

#include "Error.h"
#include "io/FileDescriptor.h"
#include "io/FileReplacement.h"
#include "io/TemporaryNames.h"
#include "io/SystemCalls.h"
#include "RenderBatch.h"
#include "RenderCommand.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* kPrefix = "sinegraph-render: ";

void complain(const std::string& message) { std::fprintf(stderr, "%s%s\n", kPrefix, message.c_str()); }

// A stream onto stdio's standard output, made only when something is
// printed. It keeps the cause of the first failed write.
class StdoutBuffer : public std::streambuf {
public:
    int failure() const { return m_failure; }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        if (std::fputc(c, stdout) == EOF)
            return failed();
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize size) override
    {
        const std::size_t written = std::fwrite(text, 1, static_cast<std::size_t>(size), stdout);
        if (written != static_cast<std::size_t>(size))
            failed();
        return static_cast<std::streamsize>(written);
    }

private:
    int_type failed()
    {
        if (m_failure == 0)
            m_failure = errno != 0 ? errno : EIO;
        return traits_type::eof();
    }

    int m_failure = 0;
};

// The whole batch file, or the error of reading it.
sg::Parsed<std::string> readBatchFile(const std::string& name)
{
    const bool standardInput = name == "-";
    sg::FileDescriptor file;
    if (!standardInput) {
        // The batch file may be a FIFO, whose open waits and can be interrupted.
        const int fd = sg::openRetrying(AT_FDCWD, name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return sg::Parsed<std::string>::failure(
                "cannot read the batch file " + sg::quotedFileName(name) + ": " + sg::causeText(errno));
        file = sg::FileDescriptor(fd);
    }
    const int fd = standardInput ? 0 : file.get();
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t got = sg::retryingInterrupted([&] { return ::read(fd, chunk, sizeof chunk); });
        if (got < 0) {
            return sg::Parsed<std::string>::failure("cannot read the batch "
                + (standardInput ? std::string("from standard input") : "file " + sg::quotedFileName(name)) + ": "
                + sg::causeText(errno));
        }
        if (got == 0)
            return { std::move(text), {} };
        text.append(chunk, static_cast<std::size_t>(got));
    }
}

// "pictures done of all" on one line of a terminal, rewritten in place; shown
// only once the batch has run for a second, so short batches stay silent.
class ProgressLine {
public:
    ProgressLine()
        : m_terminal(::isatty(2) == 1)
        , m_start(std::chrono::steady_clock::now())
    {
    }
    void show(std::size_t done, std::size_t total)
    {
        if (!m_terminal)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - m_start < std::chrono::seconds(1) || (m_shown && done != total && now - m_last < std::chrono::milliseconds(100)))
            return;
        m_last = now;
        m_shown = true;
        std::fprintf(stderr, "\r%s%zu of %zu pictures", kPrefix, done, total);
        std::fflush(stderr);
    }
    void end()
    {
        if (m_shown)
            std::fputs("\n", stderr);
        m_shown = false;
    }

private:
    bool m_terminal;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_last;
};

int runBatchFile(const std::string& name)
{
    const sg::Parsed<std::string> text = readBatchFile(name);
    if (!text.value) {
        complain(text.error);
        return sg::kRenderExitBadArguments;
    }
    // Every bad line is named, those of the outputs of good lines too.
    const sg::ParsedBatch parsed = sg::parseBatch(*text.value);
    const sg::BadLines bad = sg::BadLines::merged(parsed.bad, sg::checkBatchOutputs(parsed.pictures));
    if (!bad.empty()) {
        for (const std::string& line : bad.report())
            complain(line);
        return sg::kRenderExitBadArguments;
    }
    // Before the batch's threads start, which inherit the signals held back.
    sg::cleanUpOnTerminatingSignals();
    ProgressLine progress;
    const std::vector<sg::BatchFailure> failures = sg::runBatch(parsed.pictures,
        [&](std::size_t done, std::size_t total) { progress.show(done, total); });
    progress.end();
    for (const sg::BatchFailure& failure : failures)
        complain("line " + std::to_string(failure.line) + ": " + failure.message);
    return failures.empty() ? sg::kRenderExitDone : sg::kRenderExitNotWritten;
}

} // namespace

int main(int argc, char** argv)
{
    // A reader that leaves or a file-size limit fails the write, which says
    // so, instead of killing us, so that a save to a file is never cut off
    // midway; standard output's reader that leaves ends the command quietly
    // (kRenderExitClosedPipe).
    sg::ignoreSignalsOfFailedWrites();

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    // Called with nothing, the command tells how it is called.
    if (args.empty()) {
        std::fputs(sg::renderUsage().c_str(), stderr);
        return sg::kRenderExitBadArguments;
    }
    // Alone and not in the usage: what the tests read instead of the usage.
    if (args.size() == 1 && args[0] == "--facts") {
        std::fputs(sg::renderFacts().c_str(), stdout);
        return std::fflush(stdout) == 0 ? sg::kRenderExitDone : sg::kRenderExitNoStdout;
    }

    const sg::ParsedRenderArgs parsed = sg::parseRenderArgs(args);
    if (!parsed.value) {
        complain(parsed.error);
        return sg::kRenderExitBadArguments;
    }
    if (parsed.value->batch)
        return runBatchFile(*parsed.value->batch);

    // An interrupted save leaves no temporary file. Only where a file is
    // saved: the thread that sees to it costs a tenth of a plain call's time.
    if (parsed.value->output && *parsed.value->output != "-")
        sg::cleanUpOnTerminatingSignals();

    StdoutBuffer buffer;
    try {
        if (parsed.value->help || parsed.value->version || parsed.value->points) {
            std::ostream out(&buffer);
            sg::runRender(*parsed.value, out);
        } else {
            sg::renderToFile(*parsed.value);
        }
    } catch (const sg::StandardOutputClosed&) {
        return sg::kRenderExitClosedPipe;
    } catch (const sg::Error& error) {
        complain(error.what());
        return sg::kRenderExitNotWritten;
    } catch (const std::bad_alloc&) {
        complain("not enough memory for the picture");
        return sg::kRenderExitNotWritten;
    }

    errno = 0;
    int failure = buffer.failure();
    if (std::fflush(stdout) != 0 && failure == 0)
        failure = errno != 0 ? errno : EIO;
    if (failure == EPIPE)
        return sg::kRenderExitClosedPipe;
    if (failure != 0 || std::ferror(stdout)) {
        complain("error writing standard output: " + sg::causeText(failure != 0 ? failure : EIO));
        return sg::kRenderExitNoStdout;
    }
    return sg::kRenderExitDone;
}
