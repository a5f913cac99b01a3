// SPDX-License-Identifier: MIT
#pragma once
// What a file carries beside its bytes, given to the new file that replaces
// it, and the room its bytes need, reserved before they are written.

#include <cstdint>

#include <sys/stat.h>

namespace sg {

// Gives the new file everything of the old one that users rely on: owner
// and group, mode, every extended attribute with the ACL among them. Returns
// false when any of it cannot be given, and the old file is better written
// in place.
bool keepMetadata(int fresh, int old, const struct stat& oldInfo);

// Makes sure the disk has room for size bytes of fd's file before a byte of
// it changes (and that the file-size limit allows them). Returns 0 or an
// errno.
int reserveSpace(int fd, const struct stat& info, std::uint64_t size);

} // namespace sg
