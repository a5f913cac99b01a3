// SPDX-License-Identifier: MIT
#pragma once
// The steps of FileReplacement::commit() one by one, for ReplacementGroup
// alone: a group flushes each file system once, puts the files in place in
// their order and then flushes each folder once. Not for other callers: a
// FileReplacement commits itself.

#include "io/FileReplacement.h"

#include <cstdint>

namespace sg {

class ReplacementSteps {
public:
    // The folder a new file goes into (device and inode; zero unless the way
    // is Way::Replace), so that a group flushes each folder once.
    struct Folder {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator<(const Folder& other) const
        {
            return device != other.device ? device < other.device : inode < other.inode;
        }
    };
    static Folder folder(const FileReplacement& file);

    // One syncfs() of the file system that holds the new bytes: it flushes
    // them and those of every file written before it there, and marks this
    // file flushed (Way::Replace only).
    static void flushFileSystem(FileReplacement& file);
    // This file's bytes are on the disk by another's flushFileSystem(): its
    // putInPlace() need not flush them again. A file written in place or
    // through still flushes there, as its length is set first.
    static void markFlushed(FileReplacement& file);
    // The new bytes become the file's: the rename, or the last steps of a
    // write in place. Throws as writing does.
    static void putInPlace(FileReplacement& file);
    // Makes the rename durable. Failures are not errors: the file is complete
    // either way.
    static void flushFolder(FileReplacement& file);

    // Whether the new bytes wait in a temporary file with a name (only where
    // the file system has no unnamed files): the table of pending temporaries
    // is small, so a group commits such a file at once.
    static bool hasNamedTemporary(const FileReplacement& file);
};

} // namespace sg
