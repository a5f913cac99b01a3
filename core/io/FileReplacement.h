// SPDX-License-Identifier: MIT
#pragma once
// A FileReplacement puts bytes at a path the way a plain write would find the
// file, and replaces the file's contents without ever leaving it half old,
// half new where that can be helped. It knows nothing of pictures.
//
// The path is opened as a plain write opens it, so the kernel follows
// symbolic links under its own protections and checks permission. What was
// found decides where the bytes go:
// - not a regular file (a device, a FIFO, a terminal, a pipe): written
//   through that descriptor. A FIFO without a reader is refused, not waited
//   for. "/dev/stdout", "/dev/fd/N" and the like mean this program's own
//   descriptor, written as it was given (appending where it was opened to
//   append); the file behind it is never replaced.
// - a regular file or a new name: the bytes go to a new unnamed file in the
//   file's real folder, which takes the old file's mode, owner, group and
//   extended attributes (the ACL and any security label included), is flushed
//   and is then renamed over the old file, if that is still the file that was
//   opened. A failure or a kill leaves the old file, or no file, as it was.
//   Where the file system has no unnamed files the temporary file has a name
//   (".NAME.HEX.tmp"), removed on failure and, with
//   removeTemporaryFilesOnSignals(), when the program is interrupted.
// - a regular file whose replacement would change what users rely on (it has
//   other hard links; its folder refuses a new file; its owner, group or
//   attributes cannot be given to a new file): written in place, after its
//   whole size has been reserved, so that a full disk is found before a byte
//   of the old file is touched.
//
// Opening throws Error with cannotCreateFileMessage(); writing, flushing and
// reserving throw Error with kStreamWriteError. The steps are separate so that
// several files can be written first and then committed together: write()
// any number of times, then commit(), or flushData(), putInPlace() and
// flushFolder() in that order. A FileReplacement destroyed before putInPlace()
// leaves the old file as it was (or, written in place, as far as it got).

#include "io/SystemCalls.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sg {

// "Cannot create file "<path>". <cause>", the cause being strerror(errnum)
// stripped of trailing spaces, line breaks and full stops.
std::string cannotCreateFileMessage(std::string_view path, int errnum);

// The message of a write that stopped part-way.
inline constexpr std::string_view kStreamWriteError = "Stream write error";


class FileReplacement {
public:
    // Opens path for a file of size bytes. Messages name the file as shownAs,
    // or as path when shownAs is empty.
    FileReplacement(const std::string& path, std::uint64_t size, std::string shownAs = {});

    // Writes through a descriptor the caller keeps open (standard output),
    // from where it stands; it is neither replaced nor closed.
    struct GivenDescriptor {
        int fd;
    };
    FileReplacement(GivenDescriptor given, std::uint64_t size, std::string shownAs);

    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    void write(const ByteSpan* spans, std::size_t count);
    void write(const std::vector<ByteSpan>& spans) { write(spans.data(), spans.size()); }
    void write(const void* data, std::size_t size);

    // flushData(), putInPlace(), flushFolder().
    void commit();
    // The bytes reach the disk. A caller that syncs the whole file system
    // instead may leave this out.
    void flushData();
    // The new bytes become the file's: the rename, or the last steps of a
    // write in place. Throws as writing does.
    void putInPlace();
    // Makes the rename itself durable. Failures are not errors: the file is
    // complete either way.
    void flushFolder();

    // How the bytes go, for tests and for callers that commit in groups,
    // and why that way was taken.
    enum class Way { Through, Replace, InPlace };
    enum class Reason {
        NotRegular,      // Through: a device, a FIFO, a terminal, a pipe
        OwnDescriptor,   // Through: this program's own descriptor
        NewFile,         // Replace: nothing was there
        Replaceable,     // Replace: a regular file, as it was
        OtherLinks,      // InPlace: the file has other hard links
        LinksMoved,      // InPlace: the links lead elsewhere by now
        FolderRefuses,   // InPlace: no new file may be made beside it
        MetadataNotKept, // InPlace: a new file cannot take what it carries
    };
    Way way() const;
    Reason reason() const;

    // For a caller that commits many files as one group. flushFileSystem() is
    // one syncfs() of the file system that holds the new bytes: it flushes
    // them and those of every file written before it on that file system, and
    // markFlushed() tells such a replacement that its putInPlace() need not
    // flush it again (a file written in place or through still flushes there,
    // as its length is set first). folder() tells the replacements apart by
    // their folder (device and inode, zero unless Way::Replace), so that each
    // folder is flushed once. Throws as writing does.
    struct Folder {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator<(const Folder& other) const
        {
            return device != other.device ? device < other.device : inode < other.inode;
        }
    };
    Folder folder() const;
    void flushFileSystem();
    void markFlushed();
    // Whether the new bytes wait in a temporary file with a name (only where
    // the file system has no unnamed files): such a file is removed on a
    // signal only while few of them are pending, so a group commits it at once.
    bool hasNamedTemporary() const;

    class State;

private:
    std::unique_ptr<State> m_state;
};

// Opens path, writes the bytes and commits them.
void writeFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes);

// SIGPIPE and SIGXFSZ ignored, so that a FIFO whose reader left or a
// file-size limit makes a write fail (EPIPE, EFBIG) instead of killing the
// program: the save reports kStreamWriteError and the program goes on.
void ignoreSignalsOfFailedWrites();

} // namespace sg
