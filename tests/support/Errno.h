// SPDX-License-Identifier: MIT
#pragma once
// What a failed system call says, for a test's report or skip.

#include <cerrno>
#include <cstring>
#include <string>

namespace sg::testing {

// what, then the text of the current errno.
inline std::string errnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

} // namespace sg::testing
