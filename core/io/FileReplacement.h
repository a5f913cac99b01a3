// SPDX-License-Identifier: MIT
#pragma once
// A FileReplacement puts bytes at a path the way a plain write would find the
// file, and replaces the file's contents without ever leaving it half old,
// half new where a new file can take the old one's place. It knows nothing
// of pictures. The whole contract, with the tests that hold each promise,
// is docs/saving.md; in brief:
// - the path is opened as a plain write opens it, but without O_CREAT, and
//   nothing comes into being at a new name until the finished file is
//   linked there;
// - what was found decides the way (chooseWay() in the source): Through for
//   what is not a regular file and for the program's own standard output or
//   error; Replace, by a new file beside the old one that takes what it
//   carries, for a new name and any regular file it can take the place of;
//   InPlace only where no new file can;
// - a lack of resources, or a failure to read what the old file carries,
//   makes the save fail, never take another way, and the old file stays.
//
// Opening throws CreateError; writing, flushing and reserving throw
// WriteError; each carries the errno of its cause. write() any number of
// times, then commit(); a ReplacementGroup calls the steps of commit() apart
// instead. A FileReplacement destroyed before it is put in place leaves the
// old file as it was (or, written in place, as far as it got), and no new
// name.

#include "Error.h"
#include "ErrorText.h"
#include "io/RealPlace.h"
#include "io/SystemCalls.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sg {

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

// An open that failed: its text is cannotCreateFileMessage()'s, as the
// window shows it; the file is there for a caller that words it otherwise.
class CreateError : public Error {
public:
    CreateError(int cause, std::string file);
    // The file as the FileReplacement was told to show it.
    const std::string& file() const { return m_file; }

private:
    std::string m_file;
};

class FileReplacement {
public:
    // Opens path and chooses the way. Messages name the file as shownAs, or
    // as path when shownAs is empty.
    explicit FileReplacement(const std::string& path, std::string shownAs = {});
    // The same, then reserve(size).
    FileReplacement(const std::string& path, std::uint64_t size, std::string shownAs = {});

    // Writes through a descriptor the caller keeps open (standard output),
    // from where it stands; it is neither replaced nor closed. A descriptor
    // that does not hold what it held when the program started (it was
    // closed then) is refused.
    struct GivenDescriptor {
        int fd;
    };
    FileReplacement(GivenDescriptor given, std::uint64_t size, std::string shownAs);

    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Room for size bytes, before the first write: in place, the whole size,
    // so that a full disk leaves the file as it was. Throws WriteError.
    void reserve(std::uint64_t size);

    void write(const ByteSpan* spans, std::size_t count);
    void write(const std::vector<ByteSpan>& spans) { write(spans.data(), spans.size()); }
    void write(const void* data, std::size_t size);
    // write() as a sink for an encoder; the FileReplacement outlives it.
    ByteSink sink()
    {
        return [this](const ByteSpan* spans, std::size_t count) { write(spans, count); };
    }

    // flush(), putInPlace() and flushFolder(), for a single save.
    void commit();

    // The steps of commit(), for a group that flushes each file system once
    // and then puts its files in place in order. How the bytes reach the
    // disk: by fsync() of the file; by syncfs() of its whole file system,
    // which flushes every file written there before it too; or by another
    // file's syncfs() made after this one was written. A file written in
    // place or through is flushed on its own whatever is asked, as its
    // length is set first. Throws WriteError.
    enum class Flush {
        File,
        FileSystem,
        ByAnother
    };
    void flush(Flush how = Flush::File);
    // The new bytes become the file's: the link or the rename, or the close
    // of a file written in place. Flushes first, if flush() was not called.
    // Throws as opening or writing does.
    void putInPlace();
    // Makes the link or rename durable. Failures are not errors: the file is
    // complete either way.
    void flushFolder();

    // How the bytes go, and why that way was taken.
    enum class Way {
        Through,
        Replace,
        InPlace
    };
    enum class Reason {
        NotRegular,      // Through: a device, a FIFO, a terminal, a pipe
        OwnDescriptor,   // Through: this program's own descriptor
        NewFile,         // Replace: nothing was there
        Replaceable,     // Replace: a regular file, as it was
        Unreachable,     // InPlace: its name leads to no folder of it (a
                         // descriptor of a removed file, in /proc)
        FolderRefuses,   // InPlace: no new file may be made beside it, or
                         // none may take its name
        MountPoint,      // InPlace: something is mounted on it
        MetadataNotKept, // InPlace: a new file cannot take what it carries
    };
    Way way() const;
    Reason reason() const;

    // The file the bytes are for, so that two saves can be told apart
    // before either writes: the file opened, or a new name's real folder and
    // name.
    const FileId& target() const;
    // The new file of Way::Replace until it is in place: a name through
    // /proc/self/fd could reach it too.
    std::optional<FileId> newFile() const;
    // The real folder of the new file (Way::Replace), for a group's flushes.
    std::optional<FileId> folder() const;

    class State;

private:
    std::unique_ptr<State> m_state;
};

// SIGPIPE and SIGXFSZ ignored, so that a FIFO whose reader left or a
// file-size limit makes a write fail (EPIPE, EFBIG) instead of killing the
// program: the save reports kStreamWriteError and the program goes on.
void ignoreSignalsOfFailedWrites();

} // namespace sg
