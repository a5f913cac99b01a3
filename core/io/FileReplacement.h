// SPDX-License-Identifier: MIT
#pragma once
// A FileReplacement puts bytes at a path the way a plain write would find the
// file, and replaces the file's contents without ever leaving it half old,
// half new where a new file can take the old one's place. It knows nothing
// of pictures.
//
// The path is opened as a plain write opens it (O_WRONLY | O_CREAT, never
// truncating), so the kernel follows symbolic links under its own
// protections (fs.protected_symlinks, protected_regular, protected_fifos)
// and checks permission. A name that did not exist is made by this open,
// empty, as any write makes it; it is removed again if the save fails, and,
// with removeTemporaryFilesOnSignals(), if the program is interrupted while
// the name still holds that file, empty (only a kill -9 or a crash leaves
// it). What was found decides the way the bytes go:
// - Through: not a regular file (a device, a FIFO, a terminal, a pipe), or
//   the very file behind this program's standard output or error, however it
//   is named (compared by device and inode): written through that
//   descriptor, as it was opened (at its offset, or appending). A FIFO
//   without a reader is refused, not waited for.
// - Replace: any other regular file, hard links or not. The bytes go to a new
//   unnamed file in the file's real folder, which takes the old file's mode,
//   owner, group, extended attributes (the ACL and any security label
//   included) and inode flags (no-dump, synchronous, no-atime and the like),
//   is flushed, linked under a temporary name (".NAME.HEX.tmp") and renamed
//   over the name. The name then holds the new file; other hard links keep
//   the old one, whole. A failure or a kill leaves the old file as it was;
//   only a kill between the link and the rename leaves the temporary name
//   behind, holding the whole new file. Where the file system has no unnamed
//   files the temporary file has its name from the start; it is removed on
//   failure and, with removeTemporaryFilesOnSignals(), when the program is
//   interrupted.
// - InPlace: only where no new file can take the old one's place: its folder
//   refuses a new file (no permission, a read-only file system) though the
//   file itself may be written; it is a mount point; or a new file cannot be
//   given its owner, group, attributes or flags. Its whole size is reserved
//   first, so that a full disk is found before a byte of it is touched; a
//   kill or a write error after that leaves the file incomplete, as any
//   program's write would.
// A lack of resources (descriptors, memory, space, inodes) never makes a
// save take another way: it fails, and the old file stays as it was.
//
// Opening throws Error with cannotCreateFileMessage(); writing, flushing and
// reserving throw WriteError; each Error carries the errno of its cause.
// write() any number of times, then commit(); a ReplacementGroup commits many
// at once instead. A FileReplacement destroyed before it is committed leaves
// the old file as it was (or, written in place, as far as it got).

#include "Error.h"
#include "io/SystemCalls.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sg {

// strerror(errnum) stripped of trailing spaces, line breaks and full stops.
std::string causeText(int errnum);

// "Cannot create file "<path>". <cause>", the cause as causeText() gives it.
std::string cannotCreateFileMessage(std::string_view path, int errnum);

// The message of a write that stopped part-way.
inline constexpr std::string_view kStreamWriteError = "Stream write error";

// A write, flush or reservation that failed: its text is kStreamWriteError,
// as the window shows it; the cause and the file are there for a caller
// that says more.
class WriteError : public Error {
public:
    WriteError(int cause, bool incomplete, std::string file);
    // Whether the file was written in place and is now neither the old one
    // nor the new one.
    bool leftIncomplete() const { return m_incomplete; }
    // The file as the FileReplacement was told to show it.
    const std::string& file() const { return m_file; }

private:
    bool m_incomplete;
    std::string m_file;
};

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

    // The bytes reach the disk and become the file's: the rename, or the
    // last steps of a write in place; then the rename itself is made
    // durable. Throws as writing does.
    void commit();

    // How the bytes go, for tests and for callers that commit in groups,
    // and why that way was taken.
    enum class Way { Through, Replace, InPlace };
    enum class Reason {
        NotRegular,      // Through: a device, a FIFO, a terminal, a pipe
        OwnDescriptor,   // Through: this program's own descriptor
        NewFile,         // Replace: nothing was there
        Replaceable,     // Replace: a regular file, as it was
        Unreachable,     // InPlace: its name leads to no folder of it (a
                         // descriptor of a removed file, in /proc)
        FolderRefuses,   // InPlace: no new file may be made beside it
        MountPoint,      // InPlace: something is mounted on it
        MetadataNotKept, // InPlace: a new file cannot take what it carries
    };
    Way way() const;
    Reason reason() const;

    class State;

private:
    // The steps of commit() apart, for a group's commit (io/ReplacementSteps.h).
    friend class ReplacementSteps;

    std::unique_ptr<State> m_state;
};

// Opens path, writes the bytes and commits them.
void writeFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes);

// SIGPIPE and SIGXFSZ ignored, so that a FIFO whose reader left or a
// file-size limit makes a write fail (EPIPE, EFBIG) instead of killing the
// program: the save reports kStreamWriteError and the program goes on.
void ignoreSignalsOfFailedWrites();

} // namespace sg
