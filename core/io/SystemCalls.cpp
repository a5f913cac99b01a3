// SPDX-License-Identifier: MIT
#include "io/SystemCalls.h"

#include <algorithm>
#include <climits>
#include <vector>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace sg {

int openRetrying(int folder, const char* name, int flags, mode_t mode)
{
    return retryingInterrupted([&] { return ::openat(folder, name, flags, mode); });
}

int syncRetrying(int fd)
{
    // errno is read straight after the failed call, before any other call can overwrite it.
    return retryingInterrupted([&] { return ::fsync(fd); }) == 0 ? 0 : errno;
}

int syncFileSystemRetrying(int fd)
{
    return retryingInterrupted([&] { return ::syncfs(fd); }) == 0 ? 0 : errno;
}

int writeAllSpans(int fd, const ByteSpan* spans, std::size_t count, off_t offset, std::uint64_t& written)
{
    // A private copy, because a partial write edits its entries. Empty spans are left out, so a
    // result of 0 below can only mean no progress.
    std::vector<iovec> pending;
    pending.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (spans[i].size > 0)
            pending.push_back({ const_cast<void*>(spans[i].data), spans[i].size });
    }
    std::size_t first = 0;
    while (first < pending.size()) {
        // The system refuses a vector of more than IOV_MAX entries, so longer lists go out in
        // several calls.
        const int batch = static_cast<int>(std::min<std::size_t>(pending.size() - first, IOV_MAX));
        const ssize_t n = retryingInterrupted([&] {
            return offset < 0 ? ::writev(fd, &pending[first], batch) : ::pwritev(fd, &pending[first], batch, offset);
        });
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        written += static_cast<std::uint64_t>(n);
        // pwritev() leaves the descriptor's position alone, so the offset is advanced here. A
        // negative one stays as it is, since it selects writev().
        if (offset >= 0)
            offset += n;
        auto left = static_cast<std::size_t>(n);
        // With spans of 4 and 6 bytes and n = 7, the first is passed over and the second resumes
        // at its byte 3.
        while (left > 0 && left >= pending[first].iov_len)
            left -= pending[first++].iov_len;
        if (left > 0) {
            pending[first].iov_base = static_cast<char*>(pending[first].iov_base) + left;
            pending[first].iov_len -= left;
        }
    }
    return 0;
}

} // namespace sg
