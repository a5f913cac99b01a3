// SPDX-License-Identifier: MIT
#pragma once
// Where a path leads: the folder that holds the file it names, and the
// file's name there, found as the kernel finds it but step by step from
// folders' descriptors, so that a new file can be made beside the old one.

#include "io/FileDescriptor.h"

#include <string>
#include <string_view>

#include <sys/stat.h>

namespace sg {

struct RealPlace {
    FileDescriptor folder; // O_PATH
    std::string name;
};

bool sameFile(const struct stat& a, const struct stat& b);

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

// The descriptor of this process that a path names ("/dev/stdout" 1,
// "/dev/stderr" 2, "/dev/fd/N" and "/proc/self/fd/N" N), or -1.
int ownDescriptorNamedBy(std::string_view path);

} // namespace sg
