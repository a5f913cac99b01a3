// SPDX-License-Identifier: MIT
#include "io/RealPlace.h"

#include "io/SystemCalls.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace sg {

// Follows a path one link at a time: splitPath() cuts it into folder and name, the folder is
// opened as a descriptor, and readLinkAt() supplies the next path to cut, until findRealPlace()
// reaches a name that is no link. The other functions ask the kernel about one name or descriptor,
// using sameFile() where identity matters.
int readLinkAt(int folder, const std::string& name, const struct stat& info, std::string& target)
{
    // st_size is only a hint: the link may have changed since.
    target.assign(static_cast<std::size_t>(info.st_size) + 1, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (length < 0)
            return errno;
        // readlinkat() cuts a long target without an error, so a full buffer may hold only part of
        // it. With st_size 5 the buffer has 6 bytes; a target grown to 9 fills it and is read
        // again with 12.
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return 0;
        }
        target.resize(target.size() * 2);
    }
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void splitPath(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
        return;
    }
    name = path.substr(slash + 1);
    std::size_t end = slash;
    // Repeated slashes go too: "a//b" gives "a", while "//c" runs down to 0 and gives "/".
    while (end > 0 && path[end - 1] == '/')
        --end;
    folder = end == 0 ? "/" : path.substr(0, end);
}

int findRealPlace(const std::string& path, const struct stat* opened, RealPlace& place, bool& sameAsOpened)
{
    constexpr int kMaxLinks = 40; // the kernel's own limit for one lookup
    std::string current = path;
    FileDescriptor base;
    for (int depth = 0; depth <= kMaxLinks; ++depth) {
        std::string folderPart;
        std::string name;
        splitPath(current, folderPart, name);
        if (name.empty() || name == "." || name == "..")
            return EISDIR;
        FileDescriptor folder(openRetrying(base.isOpen() ? base.get() : AT_FDCWD, folderPart.c_str(),
            O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder.isOpen())
            return errno;
        struct stat info {};
        if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // When a file was opened, a missing name means it has gone since, which is an error;
            // otherwise it is the place for a new file.
            if (errno != ENOENT || opened)
                return errno;
            place = { std::move(folder), name };
            sameAsOpened = false;
            return 0;
        }
        if (!S_ISLNK(info.st_mode)) {
            if (!opened)
                return EEXIST; // made meanwhile by someone else
            // The name may lead to another file by now, so a mismatch is reported through the
            // flag, not as an error.
            sameAsOpened = sameFile(info, *opened);
            place = { std::move(folder), name };
            return 0;
        }
        if (!opened)
            return ELOOP; // a link that appeared meanwhile
        std::string target;
        if (const int error = readLinkAt(folder.get(), name, info, target))
            return error;
        if (target.empty())
            return ENOENT;
        current = std::move(target);
        base = std::move(folder); // a relative link is read from its own folder
    }
    // Forty links can be followed; a forty-first ends here.
    return ELOOP;
}

int folderNameError(std::string name)
{
    // Without this, "a/b/" would split into "a/b" and an empty name, and the folder checked would
    // be "a/b", not its parent "a".
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    if (name == "/")
        return EISDIR;
    std::string folder;
    std::string last;
    splitPath(name, folder, last);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return errno;
    return EISDIR;
}

int standardDescriptorHolding(const struct stat& info)
{
    // Output comes first, so 1 is returned when both share a file; a closed descriptor is skipped.
    for (const int fd : { STDOUT_FILENO, STDERR_FILENO }) {
        struct stat standard {};
        if (::fstat(fd, &standard) == 0 && sameFile(standard, info))
            return fd;
    }
    return -1;
}

bool namesStandardOutput(const std::string& path)
{
    if (path == "-")
        return true;
    struct stat info {};
    struct stat standard {};
    return ::stat(path.c_str(), &info) == 0 && ::fstat(STDOUT_FILENO, &standard) == 0 && sameFile(info, standard);
}

bool isMountPoint(int fd)
{
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_BASIC_STATS, &info) != 0)
        return false;
    // The mask says whether the attribute is reported at all, so false can also mean unknown.
    return (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

} // namespace sg
