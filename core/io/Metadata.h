// SPDX-License-Identifier: MIT
#pragma once
// What a file carries beside its bytes, given to the new file that replaces
// it, and the room its bytes need, reserved before they are written.

#include <cstdint>

#include <sys/stat.h>

namespace sg {

// Gives the new file, before a byte is written into it, everything of the
// old one that users rely on: owner and group, mode, every extended
// attribute this process can see (the ACL, trusted.* and security.* among
// them where it may read them) and the inode flags an owner may set.
// Returns 0, or the errno of what could not be read or given: a failure to
// read is never taken for "nothing there".
//
// A process without privilege is not shown trusted.* attributes at all, nor
// can it read the flags of a file it may only write; those it cannot keep.
int keepMetadata(int fresh, int old, const struct stat& oldInfo);

// The kernel takes the set-user-ID and set-group-ID bits (from a writer
// without CAP_FSETID) and the file capabilities (from anybody) away at a
// write; this gives them back to the new file, once its bytes are written.
// Returns 0 or an errno.
int restoreWhatWritingClears(int fresh, int old, const struct stat& oldInfo);

// Whether keepMetadata() failed because a new file may not carry what the
// old one does (permission, or a file system that keeps no such thing), as
// opposed to a lack of resources or a fault.
bool metadataRefused(int error);

// Makes sure the disk has room for size bytes of fd's file, whose stat is
// info, before a byte of what it holds changes (and that the file-size
// limit allows them). Returns 0 or an errno; on failure the bytes are as
// they were, and the caller cuts the file back to its old size. On a
// copy-on-write file system (btrfs) blocks that are overwritten
// need room anew, which no reservation secures.
int reserveSpace(int fd, const struct stat& info, std::uint64_t size);

} // namespace sg
