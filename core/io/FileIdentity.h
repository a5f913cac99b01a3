// SPDX-License-Identifier: MIT
#pragma once
// Which file a path names for a write, found as the kernel's open would
// find it, so that two paths can be told to be one file however they are
// spelt: by hard links, through symbolic links to the file or to a folder on
// the way, absolute or relative. It only looks; nothing is made or opened
// for writing.

#include <cstdint>
#include <string>
#include <tuple>

namespace sg {

struct FileIdentity {
    // An existing file: its device and inode, and no name. A new name: the
    // device and inode of the real folder that would hold it, and the name.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string name;

    bool operator<(const FileIdentity& other) const
    {
        return std::tie(device, inode, name) < std::tie(other.device, other.inode, other.name);
    }
    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && name == other.name;
    }
};

// The identity of the file path names, following symbolic links (a dangling
// one to the name it would make) the way a plain open would. Returns 0 or an
// errno (the folder is missing or cannot be searched, too many links).
int identifyFile(const std::string& path, FileIdentity& identity);

// The identity of the file behind an open descriptor, or false when fd is
// not open.
bool identifyDescriptor(int fd, FileIdentity& identity);

} // namespace sg
