// SPDX-License-Identifier: MIT
#include "io/FileReplacement.h"

#include "io/FileDescriptor.h"
#include "io/Metadata.h"
#include "io/TemporaryNames.h"

#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <utility>
#include <variant>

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

bool lackOfResources(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

// Another save's rename between the open and the search for the file's
// folder makes the name lead to a file other than the one opened; the open
// is then made again, this many times at most.
constexpr int kOpenAttempts = 100;

// Fresh temporary names tried before a save gives up on a folder where each
// is taken already.
constexpr int kTemporaryNames = 100;

// The open of a plain write but for O_CREAT: O_NONBLOCK, so that a FIFO
// without a reader is refused (ENXIO) instead of waited for.
constexpr int kOpenFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// What the path leads to as the save begins.
struct Found {
    FileDescriptor file; // the existing file, open for writing; none for a new name
    struct stat info {};
    RealPlace place; // where it is, or where a new name will be made
    bool reachable = true;
};

struct Through {
    int fd;
    FileDescriptor owned; // the device or FIFO this save opened
};

struct InPlace {
    FileDescriptor file;
    struct stat info {};
};

struct Replace {
    RealPlace place;
    FileDescriptor old; // none for a new name
    struct stat oldInfo {};
    FileDescriptor fresh;  // the new file
    std::string freshName; // its name while it has one: a named temporary,
                           // or between the link and the rename
    bool restored = false; // what writing clears is given back

    bool isNew() const { return !old.isOpen(); }

    // Makes a file of a fresh temporary name beside the target with
    // make(name), which gives 0 or the errno of its failure; a name that is
    // taken already (EEXIST) makes way for another. Under
    // TemporaryNames::hold(), so that a signal's clean-up finds it listed.
    template<typename Make>
    int nameTemporary(const Make& make)
    {
        for (int attempt = 0; attempt < kTemporaryNames; ++attempt) {
            const std::string name = freshTemporaryName(place.name);
            const int error = make(name);
            if (error == 0) {
                freshName = name;
                TemporaryNames::note(place.folder.get(), freshName);
                return 0;
            }
            if (error != EEXIST)
                return error;
        }
        return EEXIST;
    }

    // A new file in the target's folder: unnamed where the file system has
    // such files, so that nothing is left of it whatever happens to the
    // program. A new name's file is made as a plain write makes one (the mode
    // from 0666 and the umask, a default ACL's entries); a replacement starts
    // private and takes the old file's.
    int makeNewFile()
    {
        const mode_t mode = isNew() ? 0666 : 0600;
        fresh = FileDescriptor(openRetrying(place.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (fresh.isOpen())
            return 0;
        if (!hasNoTemporaryFiles(errno))
            return errno;
        // A named one, made with O_EXCL so that nothing already there (a
        // file, a planted link) is ever opened.
        const auto held = TemporaryNames::hold();
        return nameTemporary([&](const std::string& name) {
            fresh = FileDescriptor(openRetrying(place.folder.get(), name.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
            return fresh.isOpen() ? 0 : errno;
        });
    }

    // An unnamed file's link under name; 0 or the errno.
    int linkFresh(const std::string& name) const
    {
        char self[32];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fresh.get());
        if (::linkat(AT_FDCWD, self, place.folder.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        // Without /proc, only a process that may read any file can link a
        // descriptor.
        if (errno == ENOENT && ::linkat(fresh.get(), "", place.folder.get(), name.c_str(), AT_EMPTY_PATH) == 0)
            return 0;
        return errno;
    }

    // Under TemporaryNames::hold().
    void removeFreshName()
    {
        if (freshName.empty())
            return;
        ::unlinkat(place.folder.get(), freshName.c_str(), 0);
        TemporaryNames::forget(place.folder.get(), freshName);
        freshName.clear();
    }

    // 0 or the errno of what failed; the file is then not in place.
    int link()
    {
        const auto held = TemporaryNames::hold();
        if (freshName.empty()) {
            if (isNew()) {
                // A new name comes into being holding the whole new file.
                const int error = linkFresh(place.name);
                if (error != EEXIST)
                    return error;
                // Made meanwhile, most likely by another save: replaced as
                // any file there is.
            }
            if (const int error = nameTemporary([&](const std::string& name) { return linkFresh(name); }))
                return error;
        }
        // Whatever regular file the name holds by now (another save's, or
        // none) is replaced: the last save wins, whole. Anything else there
        // is not ours to replace.
        struct stat now {};
        int error = 0;
        if (::fstatat(place.folder.get(), place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(now.st_mode))
            error = EBUSY;
        else if (::renameat(place.folder.get(), freshName.c_str(), place.folder.get(), place.name.c_str()) != 0)
            error = errno;
        if (error != 0) {
            removeFreshName();
            return error;
        }
        TemporaryNames::forget(place.folder.get(), freshName);
        freshName.clear();
        return 0;
    }

    Replace() = default;
    // Made in its place: a copy would take the name away twice.
    Replace(const Replace&) = delete;
    Replace& operator=(const Replace&) = delete;
    ~Replace()
    {
        if (!freshName.empty()) {
            const auto held = TemporaryNames::hold();
            removeFreshName();
        }
    }
};

// The file as a plain write finds it, or the place of a new name.
Found findTarget(const std::string& path, int& error)
{
    error = 0;
    if (path.empty()) {
        error = ENOENT;
        return {};
    }
    if (path.back() == '/') {
        error = folderNameError(path);
        return {};
    }
    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
        error = 0;
        Found found;
        found.file = FileDescriptor(openRetrying(AT_FDCWD, path.c_str(), kOpenFlags));
        bool same = false;
        if (!found.file.isOpen()) {
            if (errno != ENOENT) {
                error = errno;
                return {};
            }
            // A new name, or a dangling link to one: found where the final
            // link will make it.
            error = findRealPlace(path, nullptr, found.place, same);
            if (error == EEXIST)
                continue; // made meanwhile
            return found;
        }
        if (::fstat(found.file.get(), &found.info) != 0) {
            error = errno;
            return {};
        }
        if (!S_ISREG(found.info.st_mode) && !S_ISFIFO(found.info.st_mode))
            return found; // a device: where it lives does not matter
        if (const int walk = findRealPlace(path, &found.info, found.place, same)) {
            error = lackOfResources(walk) ? walk : 0;
            found.reachable = false;
            return found;
        }
        if (!same && attempt < kOpenAttempts)
            continue; // the name holds another file by now, most likely another save's
        if (!same) {
            found.reachable = false;
            return found;
        }
        // A plain write's O_CREAT has the kernel refuse another user's file
        // or FIFO in a shared folder; this open had none, so the rule is
        // kept here.
        struct stat folder {};
        if (::fstat(found.place.folder.get(), &folder) != 0)
            error = errno;
        else if (sharedFolderRefuses(folder, found.info))
            error = EACCES;
        return found;
    }
    error = EEXIST;
    return {};
}

} // namespace

CreateError::CreateError(int cause, std::string file)
    : Error(cannotCreateFileMessage(file, cause), cause)
    , m_file(std::move(file))
{
}

WriteError::WriteError(int cause, bool incomplete, std::string file)
    : Error(std::string(kStreamWriteError), cause)
    , m_incomplete(incomplete)
    , m_file(std::move(file))
{
}

class FileReplacement::State {
public:
    std::string shown;
    std::uint64_t written = 0;
    Reason reason = Reason::Replaceable;
    FileId target;
    bool flushed = false;
    bool placed = false;
    std::variant<Through, Replace, InPlace> way;

    [[noreturn]] void cannotCreate(int error) const
    {
        throw CreateError(error, shown);
    }

    [[noreturn]] void writeFailed(int error) const
    {
        throw WriteError(error, std::holds_alternative<InPlace>(way) && written > 0, shown);
    }

    // The three ways, in the order in which they are told.
    void chooseWay(Found found)
    {
        if (found.file.isOpen()) {
            target = fileIdOf(found.info);
            // Through: the program's own output, by whatever name, and
            // whatever is not a regular file, written as it is (blocking from
            // now on, as any write does).
            if (const int own = standardDescriptorHolding(found.info); own >= 0)
                return take(Through { own, {} }, Reason::OwnDescriptor);
            if (!S_ISREG(found.info.st_mode)) {
                const int flags = ::fcntl(found.file.get(), F_GETFL);
                if (flags < 0 || ::fcntl(found.file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
                    cannotCreate(errno);
                const int fd = found.file.get();
                return take(Through { fd, std::move(found.file) }, Reason::NotRegular);
            }
            // In place, where no new file can take the old one's place.
            if (!found.reachable)
                return inPlace(found.file, found.info, Reason::Unreachable);
            if (isMountPoint(found.file.get()))
                return inPlace(found.file, found.info, Reason::MountPoint);
            if (isAppendOnly(found.place.folder.get()))
                return inPlace(found.file, found.info, Reason::FolderRefuses);
        } else {
            struct stat folder {};
            if (::fstat(found.place.folder.get(), &folder) != 0)
                cannotCreate(errno);
            target = fileIdOf(folder, found.place.name);
        }
        // Replace: a new file beside it, carrying what the old one carries.
        Replace& replace = way.emplace<Replace>();
        replace.place = std::move(found.place);
        replace.old = std::move(found.file);
        replace.oldInfo = found.info;
        reason = replace.isNew() ? Reason::NewFile : Reason::Replaceable;
        int error = replace.makeNewFile();
        if (error != 0 && (replace.isNew() || !folderRefuses(error)))
            cannotCreate(error);
        if (error != 0)
            return inPlace(replace.old, found.info, Reason::FolderRefuses);
        if (!replace.isNew() && (error = keepMetadata(replace.fresh.get(), replace.old.get(), replace.oldInfo)) != 0) {
            if (!metadataRefused(error))
                cannotCreate(error);
            return inPlace(replace.old, found.info, Reason::MetadataNotKept);
        }
    }

    void take(Through through, Reason why)
    {
        way.emplace<Through>(std::move(through));
        reason = why;
    }

    void inPlace(FileDescriptor& file, const struct stat& info, Reason why)
    {
        // Taken out first: the way it replaces may hold it.
        FileDescriptor taken = std::move(file);
        way.emplace<InPlace>(InPlace { std::move(taken), info });
        reason = why;
    }

    void restore(Replace& replace)
    {
        if (replace.restored || replace.isNew())
            return;
        replace.restored = true;
        if (const int error = restoreWhatWritingClears(replace.fresh.get(), replace.old.get(), replace.oldInfo))
            cannotCreate(error);
    }
};

FileReplacement::FileReplacement(const std::string& path, std::string shownAs)
    : m_state(std::make_unique<State>())
{
    m_state->shown = shownAs.empty() ? path : std::move(shownAs);
    int error = 0;
    Found found = findTarget(path, error);
    if (error != 0)
        m_state->cannotCreate(error);
    m_state->chooseWay(std::move(found));
}

FileReplacement::FileReplacement(const std::string& path, std::uint64_t size, std::string shownAs)
    : FileReplacement(path, std::move(shownAs))
{
    reserve(size);
}

FileReplacement::FileReplacement(GivenDescriptor given, std::uint64_t /*size*/, std::string shownAs)
    : m_state(std::make_unique<State>())
{
    m_state->shown = std::move(shownAs);
    struct stat info {};
    if (::fstat(given.fd, &info) != 0)
        m_state->cannotCreate(errno);
    if (standardDescriptorHolding(info) != given.fd)
        m_state->cannotCreate(EBADF);
    m_state->target = fileIdOf(info);
    m_state->take(Through { given.fd, {} }, Reason::OwnDescriptor);
}

FileReplacement::~FileReplacement() = default;

void FileReplacement::reserve(std::uint64_t size)
{
    auto* inPlace = std::get_if<InPlace>(&m_state->way);
    if (!inPlace || m_state->written > 0)
        return;
    if (const int error = reserveSpace(inPlace->file.get(), inPlace->info, size)) {
        // Blocks reserved beyond the end go again; the bytes are untouched.
        (void)!::ftruncate(inPlace->file.get(), inPlace->info.st_size);
        m_state->writeFailed(error);
    }
}

void FileReplacement::write(const ByteSpan* spans, std::size_t count)
{
    State& state = *m_state;
    assert(!state.flushed && !state.placed);
    int fd = -1;
    off_t offset = -1;
    if (const auto* through = std::get_if<Through>(&state.way)) {
        fd = through->fd;
    } else if (auto* replace = std::get_if<Replace>(&state.way)) {
        fd = replace->fresh.get();
    } else {
        fd = std::get<InPlace>(state.way).file.get();
        offset = static_cast<off_t>(state.written);
    }
    if (const int error = writeAllSpans(fd, spans, count, offset, state.written))
        state.writeFailed(error);
}

void FileReplacement::write(const void* data, std::size_t size)
{
    const ByteSpan span { data, size };
    write(&span, 1);
}

void FileReplacement::commit()
{
    flush(Flush::File);
    putInPlace();
    flushFolder();
}

void FileReplacement::flush(Flush how)
{
    State& state = *m_state;
    if (state.flushed)
        return;
    state.flushed = true;
    int fd = -1;
    if (auto* replace = std::get_if<Replace>(&state.way)) {
        if (how == Flush::ByAnother)
            return;
        state.restore(*replace);
        fd = replace->fresh.get();
    } else if (auto* inPlace = std::get_if<InPlace>(&state.way)) {
        fd = inPlace->file.get();
        if (::ftruncate(fd, static_cast<off_t>(state.written)) != 0)
            state.writeFailed(errno);
    } else {
        return; // through: a device or a pipe has nothing to flush to a disk
    }
    if (const int error = how == Flush::FileSystem ? syncFileSystemRetrying(fd) : syncRetrying(fd))
        state.writeFailed(error);
}

void FileReplacement::putInPlace()
{
    State& state = *m_state;
    assert(!state.placed);
    flush(Flush::File);
    FileDescriptor* file = nullptr;
    if (auto* replace = std::get_if<Replace>(&state.way)) {
        state.restore(*replace);
        if (const int error = replace->link())
            state.cannotCreate(error);
        replace->old.reset();
        file = &replace->fresh;
    } else {
        file = std::holds_alternative<InPlace>(state.way) ? &std::get<InPlace>(state.way).file
                                                          : &std::get<Through>(state.way).owned;
    }
    state.placed = true;
    if (const int error = file->close())
        state.writeFailed(error);
}

void FileReplacement::flushFolder()
{
    const auto* replace = std::get_if<Replace>(&m_state->way);
    if (!replace)
        return;
    const FileDescriptor readable(openRetrying(replace->place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable.isOpen())
        syncRetrying(readable.get());
}

FileReplacement::Way FileReplacement::way() const
{
    constexpr Way ways[] = { Way::Through, Way::Replace, Way::InPlace };
    return ways[m_state->way.index()];
}

FileReplacement::Reason FileReplacement::reason() const
{
    return m_state->reason;
}

const FileId& FileReplacement::target() const
{
    return m_state->target;
}

std::optional<FileId> FileReplacement::newFile() const
{
    const auto* replace = std::get_if<Replace>(&m_state->way);
    struct stat info {};
    if (!replace || m_state->placed || ::fstat(replace->fresh.get(), &info) != 0)
        return std::nullopt;
    return fileIdOf(info);
}

std::optional<FileId> FileReplacement::folder() const
{
    const auto* replace = std::get_if<Replace>(&m_state->way);
    struct stat info {};
    if (!replace || ::fstat(replace->place.folder.get(), &info) != 0)
        return std::nullopt;
    return fileIdOf(info);
}

void ignoreSignalsOfFailedWrites()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace sg
