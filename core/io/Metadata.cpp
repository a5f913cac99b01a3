// SPDX-License-Identifier: MIT
#include "io/Metadata.h"

#include "io/SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace sg {

namespace {

// The value of one extended attribute, or false when there is none.
bool attributeValue(int fd, const char* name, std::vector<char>& value)
{
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

// The names of a file's extended attributes; none where the file system
// keeps none.
std::vector<std::string> attributeNames(int fd)
{
    std::vector<char> list;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0)
            return {};
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return {};
    }
    std::vector<std::string> names;
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t end = std::find(list.begin() + static_cast<std::ptrdiff_t>(start), list.end(), '\0') - list.begin();
        if (end > start)
            names.emplace_back(list.data() + start, end - start);
        start = end + 1;
    }
    return names;
}

constexpr const char* kAccessAcl = "system.posix_acl_access";

// The inode flags an owner may set with chattr and that say how the file is
// to be kept. Immutable and append-only files are never replaced: the open
// for writing already refuses them.
constexpr unsigned kOwnerFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL
    | FS_NOATIME_FL | FS_NOCOMP_FL | FS_NOCOW_FL;

// Flags are read and set as an int, whatever the ioctl's name says.
int keepFlags(int fresh, int old)
{
    int oldFlags = 0;
    if (::ioctl(old, FS_IOC_GETFLAGS, &oldFlags) != 0)
        return 0; // a file system without flags has none to keep
    int freshFlags = 0;
    if (::ioctl(fresh, FS_IOC_GETFLAGS, &freshFlags) != 0)
        return (oldFlags & static_cast<int>(kOwnerFlags)) == 0 ? 0 : errno;
    const int wanted = (freshFlags & ~static_cast<int>(kOwnerFlags)) | (oldFlags & static_cast<int>(kOwnerFlags));
    if (wanted == freshFlags)
        return 0;
    return ::ioctl(fresh, FS_IOC_SETFLAGS, &wanted) == 0 ? 0 : errno;
}

} // namespace

// The order matters: a change of owner clears the set-user-ID and
// set-group-ID bits, which the mode then puts back; the mode's group bits are
// an ACL's mask, so the ACL comes after the mode and sets the mask it had.
int keepMetadata(int fresh, int old, const struct stat& oldInfo)
{
    struct stat info {};
    if (::fstat(fresh, &info) != 0)
        return errno;
    if (info.st_uid != oldInfo.st_uid || info.st_gid != oldInfo.st_gid) {
        const uid_t owner = info.st_uid == oldInfo.st_uid ? static_cast<uid_t>(-1) : oldInfo.st_uid;
        if (::fchown(fresh, owner, oldInfo.st_gid) != 0)
            return errno;
    }
    // A new file may have inherited an ACL from its folder's default ACL;
    // the old file's own (or none) is what counts.
    std::vector<char> value;
    if (!attributeValue(old, kAccessAcl, value) && attributeValue(fresh, kAccessAcl, value)
        && ::fremovexattr(fresh, kAccessAcl) != 0)
        return errno;
    if (::fchmod(fresh, oldInfo.st_mode & 07777) != 0)
        return errno;
    std::vector<char> present;
    for (const std::string& name : attributeNames(old)) {
        if (!attributeValue(old, name.c_str(), value)) {
            if (errno == ENODATA)
                continue; // gone meanwhile
            return errno;
        }
        // A label the new file already has (one a security module gives
        // every file) needs no permission to set again.
        if (attributeValue(fresh, name.c_str(), present) && present == value)
            continue;
        if (::fsetxattr(fresh, name.c_str(), value.data(), value.size(), 0) != 0)
            return errno;
    }
    // Last: a synchronous or no-copy-on-write flag is for the bytes to come,
    // and the attributes above are set more simply without them.
    return keepFlags(fresh, old);
}

bool metadataRefused(int error)
{
    return error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP || error == ENOTTY
        || error == EINVAL || error == ENOSYS || error == EROFS;
}

int reserveSpace(int fd, const struct stat& info, std::uint64_t size)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur)
        return EFBIG;
    if (size == 0)
        return 0;
    // FALLOC_FL_KEEP_SIZE: the blocks are reserved, the file's size and
    // bytes stay as they are until they are written.
    if (retryingInterrupted([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)); }) == 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    // The file system cannot reserve: its free space is the best guess.
    struct statvfs space {};
    if (::fstatvfs(fd, &space) != 0)
        return 0;
    const std::uint64_t held = static_cast<std::uint64_t>(info.st_blocks) * 512;
    const std::uint64_t needed = size > held ? size - held : 0;
    if (static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize < needed)
        return ENOSPC;
    return 0;
}

} // namespace sg
