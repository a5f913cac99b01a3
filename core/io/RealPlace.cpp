// SPDX-License-Identifier: MIT
#include "io/RealPlace.h"

#include "io/SystemCalls.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace sg {

namespace {

// What descriptors 1 and 2 held when the program started: taken as the
// program is loaded, before main() opens anything, so that a descriptor
// closed then and taken later by one of the program's own files is never
// mistaken for its output.
struct StandardFiles {
    bool open[2] {};
    struct stat info[2] {};

    StandardFiles() { note(); }
    void note()
    {
        for (int i = 0; i < 2; ++i)
            open[i] = ::fstat(STDOUT_FILENO + i, &info[i]) == 0;
    }
};
StandardFiles g_startingStandardFiles;

// A setting of /proc/sys/fs, or fallback where it cannot be read.
int kernelSetting(const char* name, int fallback)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/sys/fs/%s", name);
    const FileDescriptor setting(openRetrying(AT_FDCWD, path, O_RDONLY | O_CLOEXEC));
    char text[16] {};
    if (!setting.isOpen() || ::read(setting.get(), text, sizeof text - 1) <= 0)
        return fallback;
    return std::atoi(text);
}

bool isSharedFolder(const struct stat& folder)
{
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & (S_IWOTH | S_IWGRP)) != 0;
}

// The kernel follows a link in a sticky folder that everybody may write
// only if the link is the follower's or the folder owner's
// (fs.protected_symlinks).
bool mayFollowLink(int folder, const struct stat& link)
{
    struct stat info {};
    if (::fstat(folder, &info) != 0 || (info.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    if (link.st_uid == ::geteuid() || link.st_uid == info.st_uid)
        return true;
    return kernelSetting("protected_symlinks", 1) == 0;
}

// The target of the symbolic link name in folder, whose lstat is info.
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

// Whether the folder is in /proc, whose links are descriptors and other
// objects rather than paths.
bool isProcFolder(int folder)
{
    struct statfs info {};
    return ::fstatfs(folder, &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

// Whether the file is known to have the attribute: a kernel that cannot
// tell says it has none.
bool hasAttribute(int fd, std::uint64_t attribute)
{
    struct statx info {};
    return ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_BASIC_STATS, &info) == 0
        && (info.stx_attributes_mask & info.stx_attributes & attribute) != 0;
}

} // namespace

FileId fileIdOf(const struct stat& info, std::string name)
{
    return { static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), std::move(name) };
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
        if (current.empty())
            return ENOENT;
        if (current.back() == '/')
            return EISDIR;
        std::string folderPart;
        std::string name;
        splitPath(current, folderPart, name);
        if (name == "." || name == "..")
            return EISDIR;
        FileDescriptor folder(openRetrying(base.isOpen() ? base.get() : AT_FDCWD, folderPart.c_str(),
            O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder.isOpen())
            return errno;
        struct stat info {};
        if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || opened)
                return errno;
            place = { std::move(folder), name };
            sameAsOpened = false;
            return 0;
        }
        if (!S_ISLNK(info.st_mode)) {
            if (!opened)
                return EEXIST; // made meanwhile by someone else
            sameAsOpened = sameFile(info, *opened);
            place = { std::move(folder), name };
            return 0;
        }
        // A descriptor's link in /proc names its file, not a path: its text
        // ("/tmp/#123 (deleted)", "pipe:[9]") is no name to make. It came
        // after the open found nothing, so the open is made again.
        if (!opened && isProcFolder(folder.get()))
            return EEXIST;
        if (!mayFollowLink(folder.get(), info))
            return EACCES;
        std::string target;
        if (const int error = readLinkAt(folder.get(), name, info, target))
            return error;
        current = std::move(target);
        base = std::move(folder); // a relative link is read from its own folder
    }
    return ELOOP;
}

int identifyFile(const std::string& path, FileId& id)
{
    // A name made between the two looks is looked at again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            id = fileIdOf(info);
            return 0;
        }
        if (errno != ENOENT)
            return errno;
        RealPlace place;
        bool same = false;
        const int error = findRealPlace(path, nullptr, place, same);
        if (error == EEXIST)
            continue;
        if (error != 0)
            return error;
        if (::fstat(place.folder.get(), &info) != 0)
            return errno;
        id = fileIdOf(info, place.name);
        return 0;
    }
    return EEXIST;
}

bool sharedFolderRefuses(const struct stat& folder, const struct stat& file)
{
    const bool regular = S_ISREG(file.st_mode);
    if (!isSharedFolder(folder) || !(regular || S_ISFIFO(file.st_mode)) || file.st_uid == ::geteuid()
        || file.st_uid == folder.st_uid)
        return false;
    const int level = kernelSetting(regular ? "protected_regular" : "protected_fifos", 1);
    return level >= 2 || (level == 1 && (folder.st_mode & S_IWOTH) != 0);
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

void noteStandardFilesAsAtStart()
{
    g_startingStandardFiles.note();
}

int standardDescriptorHolding(const struct stat& info)
{
    for (int i = 0; i < 2; ++i) {
        if (g_startingStandardFiles.open[i] && sameFile(g_startingStandardFiles.info[i], info))
            return STDOUT_FILENO + i;
    }
    return -1;
}

FileId startingStandardFile(int fd)
{
    const int i = fd - STDOUT_FILENO;
    if (i < 0 || i > 1 || !g_startingStandardFiles.open[i])
        return {};
    return fileIdOf(g_startingStandardFiles.info[i]);
}

bool namesStandardOutput(const std::string& path)
{
    if (path == "-")
        return true;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && standardDescriptorHolding(info) == STDOUT_FILENO;
}

bool isMountPoint(int fd)
{
    return hasAttribute(fd, STATX_ATTR_MOUNT_ROOT);
}

bool isAppendOnly(int fd)
{
    return hasAttribute(fd, STATX_ATTR_APPEND);
}

} // namespace sg
