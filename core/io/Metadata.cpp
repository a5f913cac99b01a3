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
#include <sys/xattr.h>
#include <unistd.h>

namespace sg {

namespace {

// A file system that keeps no attributes or flags at all answers so.
bool keepsNone(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOTTY || error == ENOSYS || error == EINVAL;
}

// Fills bytes by read(data, size), which tells the size it needs when asked
// with none, as the xattr calls do: 0 or the errno of a failure. A value
// grown between the two calls (ERANGE) is asked for again.
template<typename Read>
int readSized(std::vector<char>& bytes, const Read& read)
{
    for (;;) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0)
            return errno;
        bytes.resize(static_cast<std::size_t>(size));
        const ssize_t got = read(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
}

// The value of one extended attribute: 0, ENODATA when there is none, or
// the errno of a failure.
int attributeValue(int fd, const char* name, std::vector<char>& value)
{
    const int error = readSized(value, [&](char* data, std::size_t size) { return ::fgetxattr(fd, name, data, size); });
    return error != 0 && keepsNone(error) ? ENODATA : error;
}

// The names of a file's extended attributes (none where the file system
// keeps none): 0 or the errno of a failure.
int attributeNames(int fd, std::vector<std::string>& names)
{
    std::vector<char> list;
    if (const int error = readSized(list, [&](char* data, std::size_t size) { return ::flistxattr(fd, data, size); }))
        return keepsNone(error) ? 0 : error;
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t end = std::find(list.begin() + static_cast<std::ptrdiff_t>(start), list.end(), '\0') - list.begin();
        if (end > start)
            names.emplace_back(list.data() + start, end - start);
        start = end + 1;
    }
    return 0;
}

constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kCapability = "security.capability";

// The inode flags an owner may set with chattr and that say how the file is
// to be kept. Immutable and append-only files are never replaced: the open
// for writing already refuses them.
constexpr unsigned kOwnerFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL
    | FS_NOATIME_FL | FS_NOTAIL_FL | FS_NOCOMP_FL | FS_NOCOW_FL | FS_DAX_FL;

// Flags are read and set as an int, whatever the ioctl's name says.
int keepFlags(int fresh, int old)
{
    int oldFlags = 0;
    if (::ioctl(old, FS_IOC_GETFLAGS, &oldFlags) != 0)
        return keepsNone(errno) ? 0 : errno;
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
    int error = attributeValue(old, kAccessAcl, value);
    if (error == ENODATA) {
        error = attributeValue(fresh, kAccessAcl, value);
        if (error == 0 && ::fremovexattr(fresh, kAccessAcl) != 0)
            return errno;
        if (error == ENODATA)
            error = 0;
    }
    if (error != 0)
        return error;
    if (::fchmod(fresh, oldInfo.st_mode & 07777) != 0)
        return errno;
    std::vector<std::string> names;
    if (const int listed = attributeNames(old, names))
        return listed;
    std::vector<char> present;
    for (const std::string& name : names) {
        if (const int read = attributeValue(old, name.c_str(), value)) {
            if (read == ENODATA)
                continue; // gone meanwhile
            return read;
        }
        // A label the new file already has (one a security module gives
        // every file) needs no permission to set again.
        if (attributeValue(fresh, name.c_str(), present) == 0 && present == value)
            continue;
        if (::fsetxattr(fresh, name.c_str(), value.data(), value.size(), 0) != 0)
            return errno;
    }
    // Last: a synchronous or no-copy-on-write flag is for the bytes to come,
    // and the attributes above are set more simply without them.
    return keepFlags(fresh, old);
}

int restoreWhatWritingClears(int fresh, int old, const struct stat& oldInfo)
{
    if ((oldInfo.st_mode & (S_ISUID | S_ISGID)) != 0 && ::fchmod(fresh, oldInfo.st_mode & 07777) != 0)
        return errno;
    std::vector<char> capability;
    const int error = attributeValue(old, kCapability, capability);
    if (error == ENODATA)
        return 0;
    if (error != 0)
        return error;
    return ::fsetxattr(fresh, kCapability, capability.data(), capability.size(), 0) == 0 ? 0 : errno;
}

bool metadataRefused(int error)
{
    return error == EPERM || error == EACCES || keepsNone(error) || error == EROFS;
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
    // A file system that cannot reserve (ext3, FAT) allocates a block when it
    // is first written and overwrites the others where they are: the growth
    // past the old end, written now, takes every block the new bytes need,
    // and the bytes before it are untouched.
    const auto end = static_cast<std::uint64_t>(info.st_size);
    if (size <= end)
        return 0;
    constexpr std::size_t kZeros = 64 * 1024;
    const std::vector<char> zeros(std::min<std::uint64_t>(size - end, kZeros), '\0');
    for (std::uint64_t at = end; at < size;) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size - at, zeros.size()));
        const ByteSpan span { zeros.data(), count };
        std::uint64_t written = 0;
        if (const int error = writeAllSpans(fd, &span, 1, static_cast<off_t>(at), written))
            return error;
        at += count;
    }
    return 0;
}

} // namespace sg
