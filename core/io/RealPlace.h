// SPDX-License-Identifier: MIT
#pragma once
// Where a path leads: the folder that holds the file it names, and the
// file's name there, found as the kernel finds it but step by step from
// folders' descriptors, so that a new file can be made beside the old one
// and two paths can be told to be one file. Also the kernel's rules for
// shared folders, which a save keeps where it opens or follows a link
// itself, and what the program's own standard output and error were.

#include "io/FileDescriptor.h"

#include <cstdint>
#include <string>
#include <tuple>

#include <sys/stat.h>

namespace sg {

struct RealPlace {
    FileDescriptor folder; // O_PATH
    std::string name;
};

// One file, however it is named: an existing file by its device and inode,
// with no name; a name that does not exist yet by its real folder's device
// and inode and the name.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string name;

    bool operator<(const FileId& other) const
    {
        return std::tie(device, inode, name) < std::tie(other.device, other.inode, other.name);
    }
    bool operator==(const FileId& other) const
    {
        return device == other.device && inode == other.inode && name == other.name;
    }
};

FileId fileIdOf(const struct stat& info, std::string name = {});

bool sameFile(const struct stat& a, const struct stat& b);

// Splits "a/b/c" into "a/b" and "c", "c" into "." and "c", "/c" into "/" and "c".
void splitPath(const std::string& path, std::string& folder, std::string& name);

// The folder in which the file that path names lives, and its name there,
// following symbolic links (a dangling one to the name it would make) as
// the kernel does, every step relative to a folder's descriptor so that no
// path ever grows beyond what the system takes. A link in a shared folder
// is followed only where fs.protected_symlinks lets the kernel follow it.
// With opened, the kernel has already opened the file, and this says in
// sameAsOpened whether the path still arrives at that very file; without,
// the path named nothing when the kernel looked, and EEXIST says that it
// names a file now (a descriptor's link in /proc included, which names no
// path to make). Returns 0 or an errno.
int findRealPlace(const std::string& path, const struct stat* opened, RealPlace& place, bool& sameAsOpened);

// The file path names for a write, as findRealPlace() finds it, without
// opening anything. Returns 0 or an errno.
int identifyFile(const std::string& path, FileId& id);

// Whether a plain write, which opens with O_CREAT, would be refused the
// existing file described by file in the folder described by folder: a
// regular file or FIFO in a sticky folder that others may write, owned by
// neither this user nor the folder's owner, while fs.protected_regular or
// fs.protected_fifos is on.
bool sharedFolderRefuses(const struct stat& folder, const struct stat& file);

// Only a folder is named with a trailing "/". The system answers a request
// to create such a name with EISDIR, or with the reason its folder cannot be
// reached; so does this.
int folderNameError(std::string name);

// The standard descriptor, 1 (output) or 2 (errors), that held the file
// described by info when the program started, or -1. A descriptor that was
// closed then never counts, whatever it holds now: it may be one of the
// program's own files.
int standardDescriptorHolding(const struct stat& info);

// Takes what descriptors 1 and 2 hold now as what they held at the start,
// which is noted as the program is loaded: for a child set up by a test.
void noteStandardFilesAsAtStart();

// The file that descriptor fd (1 or 2) held when the program started, or
// no file (a zero device and inode) if it was closed then.
FileId startingStandardFile(int fd);

// Whether path names standard output as it was when the program started:
// "-" does, and so does any name of that file ("/dev/stdout",
// "/proc/self/fd/1", the file's own name).
bool namesStandardOutput(const std::string& path);

// Whether the file open as fd is the root of a mount (a file bound over
// another one's name): no rename can replace it.
bool isMountPoint(int fd);

// Whether the folder open as fd takes new names but lets none be removed or
// replaced (the append-only flag, chattr +a).
bool isAppendOnly(int fd);

} // namespace sg
