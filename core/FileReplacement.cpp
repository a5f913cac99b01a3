// SPDX-License-Identifier: MIT
#include "FileReplacement.h"

#include "Error.h"
#include "FileDescriptor.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace sg {

namespace {

[[noreturn]] void throwStreamWriteError()
{
    throw Error(std::string(kStreamWriteError));
}

// open() and openat() go on after a signal: a handler may interrupt them.
int openRetrying(int folder, const char* name, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::openat(folder, name, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Returns 0 or the errno of the failure.
int syncRetrying(int fd)
{
    int result;
    do
        result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes every byte of the spans, at offset or (offset < 0) where the
// descriptor stands. Returns 0 or the errno of the failure; a write that makes
// no progress is a failure too, never a success.
int writeSpans(int fd, const ByteSpan* spans, std::size_t count, off_t offset, std::uint64_t& written)
{
    std::vector<iovec> pending;
    pending.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (spans[i].size > 0)
            pending.push_back({ const_cast<void*>(spans[i].data), spans[i].size });
    }
    std::size_t first = 0;
    while (first < pending.size()) {
        const int batch = static_cast<int>(std::min<std::size_t>(pending.size() - first, IOV_MAX));
        const ssize_t n = offset < 0 ? ::writev(fd, &pending[first], batch)
                                     : ::pwritev(fd, &pending[first], batch, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        written += static_cast<std::uint64_t>(n);
        if (offset >= 0)
            offset += n;
        auto left = static_cast<std::size_t>(n);
        while (left > 0 && left >= pending[first].iov_len)
            left -= pending[first++].iov_len;
        if (left > 0) {
            pending[first].iov_base = static_cast<char*>(pending[first].iov_base) + left;
            pending[first].iov_len -= left;
        }
    }
    return 0;
}

std::uint64_t randomNumber()
{
    std::uint64_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value))
        return value;
    // Without the kernel's random numbers a clock still gives distinct names;
    // O_EXCL and linkat() keep a guessed name harmless.
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<std::uint64_t>(ticks) * 0x9e3779b97f4a7c15u ^ static_cast<std::uint64_t>(::getpid());
}

// A name for a temporary file beside the target: short whatever the target's
// length, so a valid target name never makes it too long.
std::string freshTemporaryName(const std::string& targetName)
{
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(randomNumber()));
    return "." + targetName.substr(0, 40) + "." + suffix + ".tmp";
}

// ---- Names of temporary files, for the signal handler ----------------------
// A signal handler may only read plain memory and lock-free atomics, so each
// named temporary file of a save in progress has a slot here: its folder's
// descriptor and its name, published by the flag once both are in place. The
// flag is an atomic because the signal may arrive on another thread than the
// one that filled the slot (a batch saves on several).

struct PendingName {
    std::atomic<int> armed;
    int folder;
    char name[NAME_MAX + 1];
};
// On ARMv5 (Debian's armel) the compiler promises no lock-free atomics, yet an
// int's load and store are a plain word access beside the kernel's barrier
// helper, which a signal handler may use.
#if !(defined(__arm__) && __ARM_ARCH < 6)
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the flag");
#endif
constexpr int kPendingSlots = 64;
PendingName g_pending[kPendingSlots];

int armPending(int folder, const std::string& name)
{
    if (name.size() > NAME_MAX)
        return -1;
    for (int i = 0; i < kPendingSlots; ++i) {
        if (!g_pending[i].armed.load(std::memory_order_relaxed)) {
            g_pending[i].folder = folder;
            std::memcpy(g_pending[i].name, name.c_str(), name.size() + 1);
            g_pending[i].armed.store(1, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void disarmPending(int& slot)
{
    if (slot >= 0)
        g_pending[slot].armed.store(0, std::memory_order_release);
    slot = -1;
}

extern "C" void removePendingAndDie(int signal)
{
    const int saved = errno;
    for (PendingName& pending : g_pending) {
        if (pending.armed.load(std::memory_order_acquire))
            ::unlinkat(pending.folder, pending.name, 0);
    }
    errno = saved;
    // SA_RESETHAND gave the signal its default action back, SA_NODEFER lets
    // it through at once: the program dies of it, as it would have.
    ::raise(signal);
}

// ---- Finding the file's real folder ----------------------------------------

struct Place {
    FileDescriptor folder; // O_PATH
    std::string name;
};

// Splits "a/b/c" into "a/b" and "c", "c" into "." and "c", "/c" into "/" and "c".
void split(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
        return;
    }
    name = path.substr(slash + 1);
    std::size_t end = slash;
    while (end > 0 && path[end - 1] == '/')
        --end;
    folder = end == 0 ? "/" : path.substr(0, end);
}

// The folder in which the file that path names lives, and its name there.
// The kernel has already followed the links with its protections and opened
// the file (opened), or found no file (opened null); this only finds where the
// links lead, every step relative to a folder's descriptor so that no path
// ever grows beyond what the system takes, and checks that it arrives at the
// very file that was opened. Returns 0 or an errno.
int findPlace(const std::string& path, const struct stat* opened, Place& place, bool& sameAsOpened)
{
    constexpr int kMaxLinks = 40; // the kernel's own limit for one lookup
    std::string current = path;
    FileDescriptor base;
    for (int depth = 0; depth <= kMaxLinks; ++depth) {
        std::string folderPart;
        std::string name;
        split(current, folderPart, name);
        if (name.empty() || name == "." || name == "..")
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
        if (!opened)
            return ELOOP; // a link that appeared meanwhile
        std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
        for (;;) {
            const ssize_t length = ::readlinkat(folder.get(), name.c_str(), target.data(), target.size());
            if (length < 0)
                return errno;
            if (static_cast<std::size_t>(length) < target.size()) {
                target.resize(static_cast<std::size_t>(length));
                break;
            }
            target.resize(target.size() * 2);
        }
        if (target.empty())
            return ENOENT;
        current = std::move(target);
        base = std::move(folder); // a relative link is read from its own folder
    }
    return ELOOP;
}

// Only a folder is named with a trailing "/". The system answers a request to
// create such a name with EISDIR, or with the reason its folder cannot be
// reached; so does this.
int folderNameError(std::string name)
{
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    if (name == "/")
        return EISDIR;
    std::string folder;
    std::string last;
    split(name, folder, last);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return errno;
    return EISDIR;
}

bool hasNoTemporaryFiles(int error)
{
    // Kernels and file systems without O_TMPFILE say one of these.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

bool folderRefuses(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == EDQUOT || error == ENOSPC;
}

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

// Gives the new file everything of the old one that users rely on: owner and
// group, mode, every extended attribute with the ACL among them. Returns false
// when any of it cannot be given, and the old file is better written in place.
//
// The order matters: a change of owner clears the set-user-ID and
// set-group-ID bits, which the mode then puts back; the mode's group bits are
// an ACL's mask, so the ACL comes after the mode and sets the mask it had.
bool keepMetadata(int fresh, int old, const struct stat& oldInfo)
{
    struct stat info {};
    if (::fstat(fresh, &info) != 0)
        return false;
    if (info.st_uid != oldInfo.st_uid || info.st_gid != oldInfo.st_gid) {
        const uid_t owner = info.st_uid == oldInfo.st_uid ? static_cast<uid_t>(-1) : oldInfo.st_uid;
        if (::fchown(fresh, owner, oldInfo.st_gid) != 0)
            return false;
    }
    // A new file may have inherited an ACL from its folder's default ACL;
    // the old file's own (or none) is what counts.
    std::vector<char> value;
    if (!attributeValue(old, kAccessAcl, value) && attributeValue(fresh, kAccessAcl, value)
        && ::fremovexattr(fresh, kAccessAcl) != 0)
        return false;
    if (::fchmod(fresh, oldInfo.st_mode & 07777) != 0)
        return false;
    std::vector<char> present;
    for (const std::string& name : attributeNames(old)) {
        if (!attributeValue(old, name.c_str(), value))
            return false;
        // A label the new file already has (one a security module gives
        // every file) needs no permission to set again.
        if (attributeValue(fresh, name.c_str(), present) && present == value)
            continue;
        if (::fsetxattr(fresh, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

// Makes sure the disk has room for size bytes of fd's file before a byte of
// it changes. Returns 0 or an errno.
int reserve(int fd, const struct stat& info, std::uint64_t size)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur)
        return EFBIG;
    if (size == 0)
        return 0;
    // FALLOC_FL_KEEP_SIZE: the blocks are reserved, the file's size and
    // bytes stay as they are until they are written.
    int result;
    do
        result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
    while (result != 0 && errno == EINTR);
    if (result == 0)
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

} // namespace

std::string cannotCreateFileMessage(std::string_view path, int errnum)
{
    std::string cause = std::strerror(errnum);
    while (!cause.empty() && (cause.back() == ' ' || cause.back() == '\n' || cause.back() == '\r' || cause.back() == '.'))
        cause.pop_back();
    return "Cannot create file \"" + std::string(path) + "\". " + cause;
}

int ownDescriptorNamedBy(std::string_view path)
{
    if (path == "/dev/stdin")
        return 0;
    if (path == "/dev/stdout")
        return 1;
    if (path == "/dev/stderr")
        return 2;
    for (const std::string_view prefix : { std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/") }) {
        if (path.substr(0, prefix.size()) != prefix)
            continue;
        const std::string_view digits = path.substr(prefix.size());
        if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits.front() == '0'))
            return -1;
        int fd = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9')
                return -1;
            fd = fd * 10 + (c - '0');
        }
        return fd;
    }
    return -1;
}

class FileReplacement::State {
public:
    std::string shown;
    std::uint64_t size = 0;
    std::uint64_t written = 0;
    Way way = Way::Replace;

    int through = -1;         // Way::Through: the descriptor written
    FileDescriptor target;    // the file the kernel opened, if any
    struct stat targetInfo {};
    bool createdTarget = false; // the open made it: remove it on failure

    Place place;              // Way::Replace: the target's real folder and name
    FileDescriptor temporary; // the new file
    std::string temporaryName; // its name, once it has one
    int pendingSlot = -1;
    bool flushed = false;
    bool placed = false;

    ~State()
    {
        if (!placed) {
            dropTemporary();
            removeCreatedTarget();
        }
    }

    [[noreturn]] void cannotCreate(int error)
    {
        throw Error(cannotCreateFileMessage(shown, error));
    }

    // An empty file that only this save made, through a dangling link: gone
    // again when the save fails, unless something else is there by now.
    void removeCreatedTarget()
    {
        if (!createdTarget || !place.folder.isOpen())
            return;
        struct stat info {};
        if (::fstatat(place.folder.get(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
            && sameFile(info, targetInfo) && info.st_size == 0)
            ::unlinkat(place.folder.get(), place.name.c_str(), 0);
    }

    void open(const std::string& path)
    {
        if (path.empty())
            cannotCreate(ENOENT);
        if (path.back() == '/')
            cannotCreate(folderNameError(path));

        // Without O_CREAT first, so that a name that exists is only ever
        // opened, never made; O_NONBLOCK, so that a FIFO without a reader is
        // refused (ENXIO) instead of waited for.
        constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        target = FileDescriptor(openRetrying(AT_FDCWD, path.c_str(), kFlags));
        if (!target.isOpen() && errno == ENOENT) {
            // A dangling link names the file it would point to; the kernel
            // makes that file, under the same protections as any write.
            struct stat link {};
            if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
                target = FileDescriptor(openRetrying(AT_FDCWD, path.c_str(), kFlags | O_CREAT, 0666));
                if (!target.isOpen())
                    cannotCreate(errno);
                createdTarget = true;
            } else {
                errno = ENOENT;
            }
        }
        if (!target.isOpen() && errno != ENOENT)
            cannotCreate(errno);
        if (target.isOpen() && ::fstat(target.get(), &targetInfo) != 0)
            cannotCreate(errno);

        if (target.isOpen() && !S_ISREG(targetInfo.st_mode)) {
            // A device, a FIFO, a terminal: written as it is, blocking from
            // now on as any write does.
            const int flags = ::fcntl(target.get(), F_GETFL);
            if (flags < 0 || ::fcntl(target.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
                cannotCreate(errno);
            way = Way::Through;
            through = target.get();
            return;
        }

        bool sameAsOpened = false;
        if (const int error = findPlace(path, target.isOpen() ? &targetInfo : nullptr, place, sameAsOpened)) {
            if (!target.isOpen())
                cannotCreate(error);
            // The links lead elsewhere by now: the file that was opened is
            // still the one the user meant, and can be written in place.
            writeInPlace();
            return;
        }
        if (target.isOpen() && (!sameAsOpened || targetInfo.st_nlink > 1)) {
            writeInPlace();
            return;
        }

        // An unnamed file: nothing is left of it, whatever happens to us.
        // A replacement starts private and takes the old file's mode; a new
        // file asks for 0666 and gets what the umask leaves.
        const mode_t mode = target.isOpen() ? 0600 : 0666;
        temporary = FileDescriptor(openRetrying(place.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (!temporary.isOpen() && hasNoTemporaryFiles(errno))
            createNamedTemporary(mode);
        if (!temporary.isOpen()) {
            if (target.isOpen() && folderRefuses(errno)) {
                writeInPlace();
                return;
            }
            cannotCreate(errno);
        }
        if (target.isOpen() && !keepMetadata(temporary.get(), target.get(), targetInfo)) {
            dropTemporary();
            writeInPlace();
        }
    }

    // Where the file system has no unnamed files: a named one, made with
    // O_EXCL so that nothing already there (a file, a planted link) is ever
    // opened. Leaves errno set when it fails.
    void createNamedTemporary(mode_t mode)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = freshTemporaryName(place.name);
            // Published before the file exists: a signal in between finds
            // no file of that name, which is harmless.
            pendingSlot = armPending(place.folder.get(), name);
            temporary = FileDescriptor(openRetrying(place.folder.get(), name.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
            if (temporary.isOpen()) {
                temporaryName = name;
                return;
            }
            const int error = errno;
            disarmPending(pendingSlot);
            errno = error;
            if (error != EEXIST)
                return;
        }
        errno = EEXIST;
    }

    void dropTemporary()
    {
        temporary.reset();
        if (!temporaryName.empty())
            ::unlinkat(place.folder.get(), temporaryName.c_str(), 0);
        temporaryName.clear();
        disarmPending(pendingSlot);
    }

    void writeInPlace()
    {
        way = Way::InPlace;
        if (reserve(target.get(), targetInfo, size) != 0) {
            // Blocks reserved beyond the end go again; the bytes are untouched.
            (void)!::ftruncate(target.get(), targetInfo.st_size);
            throwStreamWriteError();
        }
    }

    int descriptor() const
    {
        switch (way) {
        case Way::Through:
            return through;
        case Way::InPlace:
            return target.get();
        case Way::Replace:
            return temporary.get();
        }
        return -1;
    }

    void write(const ByteSpan* spans, std::size_t count)
    {
        assert(!flushed && !placed);
        const off_t offset = way == Way::InPlace ? static_cast<off_t>(written) : -1;
        if (writeSpans(descriptor(), spans, count, offset, written) != 0)
            throwStreamWriteError();
    }

    void flushData()
    {
        if (flushed)
            return;
        flushed = true;
        if (way == Way::Through)
            return; // a device or a pipe has nothing to flush to a disk
        if (way == Way::InPlace && ::ftruncate(target.get(), static_cast<off_t>(written)) != 0)
            throwStreamWriteError();
        if (syncRetrying(descriptor()) != 0)
            throwStreamWriteError();
    }

    void putInPlace()
    {
        flushData();
        if (way != Way::Replace) { // written through the target itself
            placed = true;
            if (target.close() != 0)
                throwStreamWriteError();
            return;
        }
        if (temporaryName.empty())
            linkTemporary();
        if (temporaryName.empty()) { // linked straight under the new name
            placed = true;
        } else {
            if (target.isOpen()) {
                // Replace only the file that was opened: if the name means
                // something else by now, that is not ours to replace.
                struct stat now {};
                if (::fstatat(place.folder.get(), place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0
                    && !sameFile(now, targetInfo))
                    cannotCreate(EBUSY);
            }
            if (::renameat(place.folder.get(), temporaryName.c_str(), place.folder.get(), place.name.c_str()) != 0)
                cannotCreate(errno);
            placed = true;
            temporaryName.clear();
            disarmPending(pendingSlot);
        }
        target.reset();
        if (temporary.close() != 0)
            throwStreamWriteError();
    }

    // Gives the unnamed file a name: the target's own when there was no
    // file, otherwise a temporary one to rename over the target.
    void linkTemporary()
    {
        char self[32];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", temporary.get());
        const auto link = [&](const std::string& name) {
            if (::linkat(AT_FDCWD, self, place.folder.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return 0;
            // Without /proc, only a process that may read any file can link
            // a descriptor.
            if (errno == ENOENT
                && ::linkat(temporary.get(), "", place.folder.get(), name.c_str(), AT_EMPTY_PATH) == 0)
                return 0;
            return errno;
        };
        if (!target.isOpen()) {
            if (const int error = link(place.name))
                cannotCreate(error);
            return;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = freshTemporaryName(place.name);
            pendingSlot = armPending(place.folder.get(), name);
            const int error = link(name);
            if (error == 0) {
                temporaryName = name;
                return;
            }
            disarmPending(pendingSlot);
            if (error != EEXIST)
                cannotCreate(error);
        }
        cannotCreate(EEXIST);
    }

    void flushFolder()
    {
        if (way != Way::Replace)
            return;
        const FileDescriptor readable(openRetrying(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (readable.isOpen())
            syncRetrying(readable.get());
    }
};

FileReplacement::FileReplacement(const std::string& path, std::uint64_t size, std::string shownAs)
    : m_state(std::make_unique<State>())
{
    m_state->shown = shownAs.empty() ? path : std::move(shownAs);
    m_state->size = size;
    // A socket behind the number is more likely the program's own business
    // (its display connection) than the user's; the kernel's open refuses it.
    const int own = ownDescriptorNamedBy(path);
    struct stat info {};
    if (own >= 0 && ::fstat(own, &info) == 0 && !S_ISSOCK(info.st_mode)) {
        m_state->way = Way::Through;
        m_state->through = own;
        return;
    }
    m_state->open(path);
}

FileReplacement::FileReplacement(GivenDescriptor given, std::uint64_t size, std::string shownAs)
    : m_state(std::make_unique<State>())
{
    m_state->shown = std::move(shownAs);
    m_state->size = size;
    m_state->way = Way::Through;
    m_state->through = given.fd;
    struct stat info {};
    if (::fstat(given.fd, &info) != 0)
        m_state->cannotCreate(errno);
}

FileReplacement::~FileReplacement() = default;

void FileReplacement::write(const ByteSpan* spans, std::size_t count)
{
    m_state->write(spans, count);
}

void FileReplacement::write(const void* data, std::size_t size)
{
    const ByteSpan span { data, size };
    m_state->write(&span, 1);
}

void FileReplacement::commit()
{
    flushData();
    putInPlace();
    flushFolder();
}

void FileReplacement::flushData()
{
    m_state->flushData();
}

void FileReplacement::putInPlace()
{
    m_state->putInPlace();
}

void FileReplacement::flushFolder()
{
    m_state->flushFolder();
}

FileReplacement::Way FileReplacement::way() const
{
    return m_state->way;
}

FileReplacement::Folder FileReplacement::folder() const
{
    struct stat info {};
    if (m_state->way != Way::Replace || ::fstat(m_state->place.folder.get(), &info) != 0)
        return {};
    return { static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino) };
}

void FileReplacement::flushFileSystem()
{
    const int fd = m_state->descriptor();
    if (m_state->way == Way::Through || fd < 0)
        return;
    int result;
    do
        result = ::syncfs(fd);
    while (result != 0 && errno == EINTR);
    if (result != 0)
        throwStreamWriteError();
    markFlushed();
}

bool FileReplacement::hasNamedTemporary() const
{
    return m_state->way == Way::Replace && !m_state->placed && !m_state->temporaryName.empty();
}

void FileReplacement::markFlushed()
{
    if (m_state->way == Way::Replace)
        m_state->flushed = true;
}

void writeFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    FileReplacement file(path, bytes.size());
    file.write(bytes.data(), bytes.size());
    file.commit();
}

void ignoreSignalsOfFailedWrites()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void removeTemporaryFilesOnSignals()
{
    for (const int signal : { SIGINT, SIGTERM, SIGHUP }) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue; // ignored by whoever started us (nohup): stays ignored
        struct sigaction action {};
        action.sa_handler = removePendingAndDie;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace sg
