// SPDX-License-Identifier: MIT
#include "io/FileReplacement.h"

#include "Error.h"
#include "io/FileDescriptor.h"
#include "io/Metadata.h"
#include "io/PendingTemporaries.h"
#include "io/RealPlace.h"
#include "io/ReplacementSteps.h"

#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sg {

namespace {

bool hasNoTemporaryFiles(int error)
{
    // Kernels and file systems without O_TMPFILE say one of these.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

// Only these mean that no new file may be made in the folder at all; a lack
// of space, inodes, descriptors or memory ends the save instead.
bool folderRefuses(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// Another save's rename between the open and the search for the file's
// folder makes the name lead to a file other than the one opened; the open
// is then made again, this many times at most.
constexpr int kOpenAttempts = 100;

} // namespace

WriteError::WriteError(int cause, bool incomplete, std::string file)
    : Error(std::string(kStreamWriteError), cause)
    , m_incomplete(incomplete)
    , m_file(std::move(file))
{
}

std::string causeText(int errnum)
{
    std::string cause = std::strerror(errnum);
    while (!cause.empty() && (cause.back() == ' ' || cause.back() == '\n' || cause.back() == '\r' || cause.back() == '.'))
        cause.pop_back();
    return cause;
}

std::string cannotCreateFileMessage(std::string_view path, int errnum)
{
    return "Cannot create file \"" + std::string(path) + "\". " + causeText(errnum);
}

class FileReplacement::State {
public:
    std::string shown;
    std::uint64_t size = 0;
    std::uint64_t written = 0;
    Way way = Way::Replace;
    Reason reason = Reason::Replaceable;

    int through = -1;         // Way::Through: the descriptor written
    FileDescriptor target;    // the file the kernel opened
    struct stat targetInfo {};
    bool createdTarget = false; // the open made it: remove it on failure
    bool createdAtPath = false; // made by the name itself, not through a link
    std::string createdPath;
    int createdSlot = -1;       // the signal handler's note of it

    RealPlace place;          // Way::Replace: the target's real folder and name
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
        disarmCreated(createdSlot);
    }

    [[noreturn]] void cannotCreate(int error)
    {
        throw Error(cannotCreateFileMessage(shown, error), error);
    }

    [[noreturn]] void writeFailed(int error)
    {
        throw WriteError(error, way == Way::InPlace && written > 0, shown);
    }

    // An empty file that only this save's open made: gone again when the
    // save fails, unless something else is there by now.
    void removeCreatedTarget()
    {
        if (!createdTarget)
            return;
        struct stat info {};
        if (place.folder.isOpen()) {
            if (::fstatat(place.folder.get(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
                && sameFile(info, targetInfo) && info.st_size == 0)
                ::unlinkat(place.folder.get(), place.name.c_str(), 0);
        } else if (createdAtPath && ::lstat(createdPath.c_str(), &info) == 0 && sameFile(info, targetInfo)
            && info.st_size == 0) {
            ::unlink(createdPath.c_str());
        }
        // Once gone, the inode may be another file's.
        createdTarget = false;
    }

    // The kernel's open of the path, as a plain write makes it: O_CREAT, so
    // that every protection of the kernel for a write applies; O_NONBLOCK, so
    // that a FIFO without a reader is refused (ENXIO) instead of waited for;
    // no O_TRUNC, as the way is not chosen yet.
    static constexpr int kOpenFlags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

    void openTarget(const std::string& path)
    {
        if (path.empty())
            cannotCreate(ENOENT);
        if (path.back() == '/')
            cannotCreate(folderNameError(path));

        // First with O_EXCL, which follows no link: a file made now is
        // known to be this save's own.
        target = FileDescriptor(openRetrying(AT_FDCWD, path.c_str(), kOpenFlags | O_EXCL, 0666));
        if (target.isOpen()) {
            createdTarget = true;
            createdAtPath = true;
            createdPath = path;
        } else if (errno == EEXIST) {
            // The name exists, or is a link. A dangling link names the file
            // it would point to, which the open makes.
            struct stat info {};
            const bool dangling = ::stat(path.c_str(), &info) != 0 && errno == ENOENT;
            reopenTarget(path);
            createdTarget = dangling && targetInfo.st_size == 0;
            return;
        } else {
            cannotCreate(errno);
        }
        if (::fstat(target.get(), &targetInfo) != 0)
            cannotCreate(errno);
    }

    void reopenTarget(const std::string& path)
    {
        target = FileDescriptor(openRetrying(AT_FDCWD, path.c_str(), kOpenFlags, 0666));
        if (!target.isOpen() || ::fstat(target.get(), &targetInfo) != 0)
            cannotCreate(errno);
        createdTarget = false;
        createdAtPath = false;
    }

    struct Choice {
        Way way;
        Reason reason;
    };

    // What was found decides the way; Way::Replace is only proposed here,
    // as whether a new file can be made (and given the old file's metadata)
    // is part of the choice, which makeNewFile() makes.
    Choice findTarget(const std::string& path)
    {
        for (int attempt = 1;; ++attempt) {
            if (const int standard = standardDescriptorHolding(targetInfo); standard >= 0) {
                // This program's own output, by another name: written as
                // it was opened, never replaced.
                target.reset();
                through = standard;
                return { Way::Through, Reason::OwnDescriptor };
            }
            if (!S_ISREG(targetInfo.st_mode)) {
                // A device, a FIFO, a terminal: written as it is, blocking
                // from now on as any write does.
                const int flags = ::fcntl(target.get(), F_GETFL);
                if (flags < 0 || ::fcntl(target.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
                    cannotCreate(errno);
                through = target.get();
                return { Way::Through, Reason::NotRegular };
            }
            bool sameAsOpened = false;
            if (const int error = findRealPlace(path, &targetInfo, place, sameAsOpened)) {
                if (error == EMFILE || error == ENFILE || error == ENOMEM)
                    cannotCreate(error);
                return { Way::InPlace, Reason::Unreachable };
            }
            if (sameAsOpened)
                break;
            if (attempt == kOpenAttempts)
                return { Way::InPlace, Reason::Unreachable };
            // The name holds another file by now, most likely another
            // save's: that is the file to replace.
            place = {};
            reopenTarget(path);
        }
        if (isMountPoint(target.get()))
            return { Way::InPlace, Reason::MountPoint };
        return { Way::Replace, Reason::Replaceable };
    }

    Choice makeNewFile()
    {
        // An unnamed file: nothing is left of it, whatever happens to us.
        // It starts private and takes the old file's mode.
        temporary = FileDescriptor(openRetrying(place.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (!temporary.isOpen() && hasNoTemporaryFiles(errno))
            createNamedTemporary(0600);
        if (!temporary.isOpen()) {
            if (folderRefuses(errno))
                return { Way::InPlace, Reason::FolderRefuses };
            cannotCreate(errno);
        }
        if (const int error = keepMetadata(temporary.get(), target.get(), targetInfo)) {
            dropTemporary();
            if (!metadataRefused(error))
                cannotCreate(error);
            return { Way::InPlace, Reason::MetadataNotKept };
        }
        return { Way::Replace, createdTarget ? Reason::NewFile : Reason::Replaceable };
    }

    void open(const std::string& path)
    {
        Choice choice {};
        {
            // The open may make the name; until the signal handler knows that
            // file, a signal on this thread waits, and a handler on another
            // one waits for the slot.
            const HeldSignals held;
            createdSlot = armCreated();
            if (createdSlot == kBeingInterrupted)
                cannotCreate(EINTR);
            try {
                openTarget(path);
                choice = findTarget(path);
            } catch (...) {
                removeCreatedTarget();
                disarmCreated(createdSlot);
                throw;
            }
            if (createdTarget && place.folder.isOpen())
                announceCreated(createdSlot, place.folder.get(), place.name, targetInfo);
            else
                disarmCreated(createdSlot);
        }
        if (choice.way == Way::Replace)
            choice = makeNewFile();
        way = choice.way;
        reason = choice.reason;
        if (way == Way::InPlace)
            reserveInPlace();
    }

    // Where the file system has no unnamed files: a named one, made with
    // O_EXCL so that nothing already there (a file, a planted link) is ever
    // opened. Leaves errno set when it fails.
    void createNamedTemporary(mode_t mode)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = freshTemporaryName(place.name);
            // Published before the file exists: a signal in between finds
            // no file of that name, which is harmless. No name is made that
            // the signal handler would not know.
            pendingSlot = armPending(place.folder.get(), name);
            if (pendingSlot < 0) {
                errno = EMFILE;
                return;
            }
            temporary = FileDescriptor(openRetrying(place.folder.get(), name.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
            createdPending(pendingSlot);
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

    void reserveInPlace()
    {
        if (const int error = reserveSpace(target.get(), targetInfo, size)) {
            // Blocks reserved beyond the end go again; the bytes are untouched.
            (void)!::ftruncate(target.get(), targetInfo.st_size);
            writeFailed(error);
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
        if (const int error = writeAllSpans(descriptor(), spans, count, offset, written))
            writeFailed(error);
    }

    void flushData()
    {
        if (flushed)
            return;
        flushed = true;
        if (way == Way::Through)
            return; // a device or a pipe has nothing to flush to a disk
        if (way == Way::InPlace && ::ftruncate(target.get(), static_cast<off_t>(written)) != 0)
            writeFailed(errno);
        if (const int error = syncRetrying(descriptor()))
            writeFailed(error);
    }

    void putInPlace()
    {
        flushData();
        // From here the signal handler leaves the file the open made to this
        // thread, which puts its own in place or removes that one; unless the
        // handler has it already, and the program is ending.
        if (!claimCreated(createdSlot))
            cannotCreate(EINTR);
        if (way != Way::Replace) { // written through the target itself
            placed = true;
            disarmCreated(createdSlot);
            if (const int error = target.close())
                writeFailed(error);
            return;
        }
        try {
            if (temporaryName.empty())
                linkTemporary();
            // Whatever regular file the name holds by now (another save's, or
            // none) is replaced: the last save wins, whole. Anything else
            // there is not ours to replace.
            struct stat now {};
            if (::fstatat(place.folder.get(), place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0
                && !S_ISREG(now.st_mode))
                cannotCreate(EBUSY);
            if (::renameat(place.folder.get(), temporaryName.c_str(), place.folder.get(), place.name.c_str()) != 0)
                cannotCreate(errno);
        } catch (...) {
            // Failed: the file the open made goes now, while the slot keeps
            // a signal's handler off it.
            removeCreatedTarget();
            disarmCreated(createdSlot);
            throw;
        }
        placed = true;
        disarmCreated(createdSlot);
        temporaryName.clear();
        disarmPending(pendingSlot);
        target.reset();
        if (const int error = temporary.close())
            writeFailed(error);
    }

    // Gives the unnamed file a temporary name beside the target, to rename
    // over it.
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
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = freshTemporaryName(place.name);
            pendingSlot = armPending(place.folder.get(), name);
            if (pendingSlot < 0)
                cannotCreate(EMFILE);
            const int error = link(name);
            createdPending(pendingSlot);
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
    m_state->open(path);
}

FileReplacement::FileReplacement(GivenDescriptor given, std::uint64_t size, std::string shownAs)
    : m_state(std::make_unique<State>())
{
    m_state->shown = std::move(shownAs);
    m_state->size = size;
    m_state->way = Way::Through;
    m_state->reason = Reason::OwnDescriptor;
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
    m_state->flushData();
    m_state->putInPlace();
    m_state->flushFolder();
}

FileReplacement::Way FileReplacement::way() const
{
    return m_state->way;
}

FileReplacement::Reason FileReplacement::reason() const
{
    return m_state->reason;
}

ReplacementSteps::Folder ReplacementSteps::folder(const FileReplacement& file)
{
    const FileReplacement::State& state = *file.m_state;
    struct stat info {};
    if (state.way != FileReplacement::Way::Replace || ::fstat(state.place.folder.get(), &info) != 0)
        return {};
    return { static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino) };
}

void ReplacementSteps::flushFileSystem(FileReplacement& file)
{
    FileReplacement::State& state = *file.m_state;
    const int fd = state.descriptor();
    if (state.way == FileReplacement::Way::Through || fd < 0)
        return;
    if (const int error = syncFileSystemRetrying(fd))
        state.writeFailed(error);
    markFlushed(file);
}

void ReplacementSteps::markFlushed(FileReplacement& file)
{
    if (file.m_state->way == FileReplacement::Way::Replace)
        file.m_state->flushed = true;
}

void ReplacementSteps::putInPlace(FileReplacement& file)
{
    file.m_state->putInPlace();
}

void ReplacementSteps::flushFolder(FileReplacement& file)
{
    file.m_state->flushFolder();
}

bool ReplacementSteps::hasNamedTemporary(const FileReplacement& file)
{
    const FileReplacement::State& state = *file.m_state;
    return state.way == FileReplacement::Way::Replace && !state.placed && !state.temporaryName.empty();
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

} // namespace sg
