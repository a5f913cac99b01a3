// SPDX-License-Identifier: MIT
#include "io/FileIdentity.h"

#include "io/FileDescriptor.h"
#include "io/RealPlace.h"
#include "io/SystemCalls.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sg {

namespace {

FileIdentity identityOf(const struct stat& info, std::string name = {})
{
    return { static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), std::move(name) };
}

} // namespace

int identifyFile(const std::string& path, FileIdentity& identity)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        identity = identityOf(info);
        return 0;
    }
    if (errno != ENOENT)
        return errno;
    // A new name: the folder it would go into, reached through its links as
    // the kernel reaches it (".." after a link is the link's target's
    // parent), and a dangling link followed to the name it would make.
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
        if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return errno;
            if (::fstat(folder.get(), &info) != 0)
                return errno;
            identity = identityOf(info, name);
            return 0;
        }
        if (!S_ISLNK(info.st_mode)) { // made meanwhile
            if (::fstatat(folder.get(), name.c_str(), &info, 0) != 0)
                return errno;
            identity = identityOf(info);
            return 0;
        }
        std::string target;
        if (const int error = readLinkAt(folder.get(), name, info, target))
            return error;
        current = std::move(target);
        base = std::move(folder); // a relative link is read from its own folder
    }
    return ELOOP;
}

bool identifyDescriptor(int fd, FileIdentity& identity)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return false;
    identity = identityOf(info);
    return true;
}

} // namespace sg
