// SPDX-License-Identifier: MIT
#pragma once
// The system calls of saving, each done whole: a call a signal handler
// interrupts is made again, and a write goes on until every byte is out.
// Each returns 0 or the errno of the failure, never throws.

#include "io/ByteSink.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <sys/types.h>

namespace sg {

// Calls call() again for as long as it fails with EINTR; returns its last
// result. For calls that report failure by -1 (or any negative value).
template<typename Call>
auto retryingInterrupted(Call call) -> decltype(call())
{
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR))
            return result;
    }
}

// openat(), made again after a signal: a handler may interrupt it (a FIFO's
// open waits).
int openRetrying(int folder, const char* name, int flags, mode_t mode = 0);

// fsync() and syncfs(): 0 or the errno.
int syncRetrying(int fd);
int syncFileSystemRetrying(int fd);

// Writes every byte of the spans, at offset or (offset < 0) where the
// descriptor stands, in vectored writes. Counts what was written in written.
// A write that makes no progress is a failure (EIO), never a success.
int writeAllSpans(int fd, const ByteSpan* spans, std::size_t count, off_t offset, std::uint64_t& written);

} // namespace sg
