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

[[noreturn]] void throwStreamWriteError(int cause)
{
    throw Error(std::string(kStreamWriteError), cause);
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

} // namespace

std::string cannotCreateFileMessage(std::string_view path, int errnum)
{
    std::string cause = std::strerror(errnum);
    while (!cause.empty() && (cause.back() == ' ' || cause.back() == '\n' || cause.back() == '\r' || cause.back() == '.'))
        cause.pop_back();
    return "Cannot create file \"" + std::string(path) + "\". " + cause;
}

class FileReplacement::State {
public:
    std::string shown;
    std::uint64_t size = 0;
    std::uint64_t written = 0;
    Way way = Way::Replace;
    Reason reason = Reason::Replaceable;

    int through = -1;         // Way::Through: the descriptor written
    FileDescriptor target;    // the file the kernel opened, if any
    struct stat targetInfo {};
    bool createdTarget = false; // the open made it: remove it on failure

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
    }

    [[noreturn]] void cannotCreate(int error)
    {
        throw Error(cannotCreateFileMessage(shown, error), error);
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

    // The kernel's open of the path, under its own protections; leaves the
    // target closed where there is no file.
    void openTarget(const std::string& path)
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
    }

    struct Choice {
        Way way;
        Reason reason;
    };

    // What was found decides the way. For Way::Replace the new file is made
    // here, as whether it can be made (and given the old file's metadata)
    // is part of the choice.
    Choice chooseWay(const std::string& path)
    {
        if (target.isOpen() && !S_ISREG(targetInfo.st_mode)) {
            // A device, a FIFO, a terminal: written as it is, blocking from
            // now on as any write does.
            const int flags = ::fcntl(target.get(), F_GETFL);
            if (flags < 0 || ::fcntl(target.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
                cannotCreate(errno);
            through = target.get();
            return { Way::Through, Reason::NotRegular };
        }

        bool sameAsOpened = false;
        if (const int error = findRealPlace(path, target.isOpen() ? &targetInfo : nullptr, place, sameAsOpened)) {
            if (!target.isOpen())
                cannotCreate(error);
            // The links lead elsewhere by now: the file that was opened is
            // still the one the user meant, and can be written in place.
            return { Way::InPlace, Reason::LinksMoved };
        }
        if (target.isOpen() && !sameAsOpened)
            return { Way::InPlace, Reason::LinksMoved };
        if (target.isOpen() && targetInfo.st_nlink > 1)
            return { Way::InPlace, Reason::OtherLinks };

        // An unnamed file: nothing is left of it, whatever happens to us.
        // A replacement starts private and takes the old file's mode; a new
        // file asks for 0666 and gets what the umask leaves.
        const mode_t mode = target.isOpen() ? 0600 : 0666;
        temporary = FileDescriptor(openRetrying(place.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (!temporary.isOpen() && hasNoTemporaryFiles(errno))
            createNamedTemporary(mode);
        if (!temporary.isOpen()) {
            if (target.isOpen() && folderRefuses(errno))
                return { Way::InPlace, Reason::FolderRefuses };
            cannotCreate(errno);
        }
        if (!target.isOpen())
            return { Way::Replace, Reason::NewFile };
        if (!keepMetadata(temporary.get(), target.get(), targetInfo)) {
            dropTemporary();
            return { Way::InPlace, Reason::MetadataNotKept };
        }
        return { Way::Replace, Reason::Replaceable };
    }

    void open(const std::string& path)
    {
        openTarget(path);
        const Choice choice = chooseWay(path);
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
            throwStreamWriteError(error);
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
            throwStreamWriteError(error);
    }

    void flushData()
    {
        if (flushed)
            return;
        flushed = true;
        if (way == Way::Through)
            return; // a device or a pipe has nothing to flush to a disk
        if (way == Way::InPlace && ::ftruncate(target.get(), static_cast<off_t>(written)) != 0)
            throwStreamWriteError(errno);
        if (const int error = syncRetrying(descriptor()))
            throwStreamWriteError(error);
    }

    void putInPlace()
    {
        flushData();
        if (way != Way::Replace) { // written through the target itself
            placed = true;
            if (const int error = target.close())
                throwStreamWriteError(error);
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
        if (const int error = temporary.close())
            throwStreamWriteError(error);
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
    // A socket behind the number is more likely the program's own business
    // (its display connection) than the user's; the kernel's open refuses it.
    const int own = ownDescriptorNamedBy(path);
    struct stat info {};
    if (own >= 0 && ::fstat(own, &info) == 0 && !S_ISSOCK(info.st_mode)) {
        m_state->way = Way::Through;
        m_state->reason = Reason::OwnDescriptor;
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
        throwStreamWriteError(error);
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
