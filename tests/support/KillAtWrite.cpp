// SPDX-License-Identifier: MIT
// A library preloaded into a program under test (LD_PRELOAD) that kills the
// program, as kill -9 would, at its Nth write into a regular file below one
// folder: SINEGRAPH_KILL_AT_WRITE=N, SINEGRAPH_KILL_FOLDER=/the/folder.
// Writes anywhere else (the display connection, pipes, other files) are
// neither counted nor touched. The Nth write itself does not happen.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <csignal>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

std::atomic<int> g_writes { 0 };

bool counted(int fd)
{
    const char* folder = std::getenv("SINEGRAPH_KILL_FOLDER");
    struct stat info {};
    if (!folder || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length < 0)
        return false;
    target[length] = '\0';
    const std::size_t prefix = std::strlen(folder);
    // An unnamed file shows as "FOLDER/#INODE (deleted)": below the folder too.
    return std::strncmp(target, folder, prefix) == 0 && target[prefix] == '/';
}

void killAtTheChosenWrite(int fd)
{
    const char* at = std::getenv("SINEGRAPH_KILL_AT_WRITE");
    if (!at || !counted(fd))
        return;
    if (g_writes.fetch_add(1) + 1 >= std::atoi(at))
        ::kill(::getpid(), SIGKILL);
}

template<typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size)
{
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    killAtTheChosenWrite(fd);
    return real(fd, data, size);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    killAtTheChosenWrite(fd);
    return real(fd, data, size, offset);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    return pwrite64(fd, data, size, offset);
}

ssize_t writev(int fd, const iovec* spans, int count)
{
    static const auto real = next<ssize_t (*)(int, const iovec*, int)>("writev");
    killAtTheChosenWrite(fd);
    return real(fd, spans, count);
}

ssize_t pwritev64(int fd, const iovec* spans, int count, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, const iovec*, int, off_t)>("pwritev64");
    killAtTheChosenWrite(fd);
    return real(fd, spans, count, offset);
}

ssize_t pwritev(int fd, const iovec* spans, int count, off_t offset)
{
    return pwritev64(fd, spans, count, offset);
}

} // extern "C"
