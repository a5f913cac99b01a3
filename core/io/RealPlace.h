// SPDX-License-Identifier: MIT
#pragma once
// Where a path leads: the folder that holds the file it names, and the
// file's name there, found as the kernel finds it but step by step from
// folders' descriptors, so that a new file can be made beside the old one.

#include "io/FileDescriptor.h"

#include <string>

#include <sys/stat.h>

namespace sg {

struct RealPlace {
    FileDescriptor folder; // O_PATH
    std::string name;
};

bool sameFile(const struct stat& a, const struct stat& b);

// The target of the symbolic link name in folder, whose lstat is info.
// Returns 0 or an errno.
int readLinkAt(int folder, const std::string& name, const struct stat& info, std::string& target);

// Splits "a/b/c" into "a/b" and "c", "c" into "." and "c", "/c" into "/" and "c".
void splitPath(const std::string& path, std::string& folder, std::string& name);

// The folder in which the file that path names lives, and its name there.
// The kernel has already followed the links with its protections and opened
// the file (opened), or found no file (opened null); this only finds where
// the links lead, every step relative to a folder's descriptor so that no
// path ever grows beyond what the system takes, and says whether it arrives
// at the very file that was opened. Returns 0 or an errno.
int findRealPlace(const std::string& path, const struct stat* opened, RealPlace& place, bool& sameAsOpened);

// Only a folder is named with a trailing "/". The system answers a request
// to create such a name with EISDIR, or with the reason its folder cannot be
// reached; so does this.
int folderNameError(std::string name);

// The standard descriptor, 1 (output) or 2 (errors), behind which is the
// file described by info (the same device and inode), or -1.
int standardDescriptorHolding(const struct stat& info);

// Whether path names, now, the file behind standard output: "-" does, and so
// does any name of that file ("/dev/stdout", "/proc/self/fd/1", the file's
// own name), found by what it leads to, not by how it is spelt.
bool namesStandardOutput(const std::string& path);

// Whether the file open as fd is the root of a mount (a file bound over
// another one's name): no rename can replace it.
bool isMountPoint(int fd);

} // namespace sg
