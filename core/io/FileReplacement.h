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
// reserving throw Error with kStreamWriteError; each Error carries the errno
// of its cause. write() any number of times, then commit(); a
// ReplacementGroup commits many at once instead. A FileReplacement destroyed
// before it is committed leaves the old file as it was (or, written in place,
// as far as it got).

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
        OtherLinks,      // InPlace: the file has other hard links
        LinksMoved,      // InPlace: the links lead elsewhere by now
        FolderRefuses,   // InPlace: no new file may be made beside it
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
