// SPDX-License-Identifier: MIT
#pragma once
// What a file carries beside its bytes, given to the new file that replaces
// it, and the room its bytes need, reserved before they are written.

#include <cstdint>

#include <sys/stat.h>

namespace sg {

// Gives the new file everything of the old one that users rely on: owner
// and group, mode, every extended attribute this process can see (the ACL,
// trusted.* and security.* among them where it may read them) and the inode
// flags an owner may set. Returns 0, or the errno of what could not be given.
//
// A process without privilege is not shown trusted.* attributes at all, nor
// can it read the flags of a file it may only write; those it cannot keep.
int keepMetadata(int fresh, int old, const struct stat& oldInfo);

// Whether keepMetadata() failed because a new file may not carry what the
// old one does (permission, or a file system that keeps no such thing), as
// opposed to a lack of resources.
bool metadataRefused(int error);

// Makes sure the disk has room for size bytes of fd's file before a byte of
// it changes (and that the file-size limit allows them). Returns 0 or an
// errno.
int reserveSpace(int fd, const struct stat& info, std::uint64_t size);

} // namespace sg
