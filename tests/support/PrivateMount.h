// SPDX-License-Identifier: MIT
#pragma once
// Faults of the file system that a test stages for its own process: a small
// tmpfs in a mount namespace nobody else sees, and a file-size limit. Each
// says "" or why the machine does not allow it, so that the test can skip.

#include "Errno.h"

#include <csignal>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace sg::testing {

namespace detail {

inline bool writeWhole(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && written;
}

} // namespace detail

// Gives this process a mount namespace of its own, so that what it mounts
// nobody outside sees and it goes when the process does. Root enters one
// directly; anybody else through a user namespace of their own, in which they
// keep their user and group ids. A user namespace can only be entered while
// the process has one thread: call this in a child or before any thread starts.
inline std::string enterPrivateMounts()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        const std::string uid = std::to_string(::getuid());
        const std::string gid = std::to_string(::getgid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return errnoText("this machine allows no private mount namespace (unshare)");
        if (!detail::writeWhole("/proc/self/setgroups", "deny")
            || !detail::writeWhole("/proc/self/uid_map", uid + ' ' + uid + " 1")
            || !detail::writeWhole("/proc/self/gid_map", gid + ' ' + gid + " 1"))
            return errnoText("no user namespace");
    }
    // Private, so that no mount reaches the namespace this one was copied from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return errnoText("cannot make the mounts private");
    return "";
}

// A tmpfs on folder with the options given (such as "size=256k"), after
// enterPrivateMounts().
inline std::string mountTmpfs(const std::string& folder, const std::string& options)
{
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return errnoText("cannot mount a tmpfs");
    return "";
}

// A file-size limit for this process, with the signal that a write beyond it
// raises ignored, so that the write fails with EFBIG instead; both undone on
// release.
class FileSizeLimit {
public:
    FileSizeLimit() = default;
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() { release(); }

    // "" or why the limit could not be set.
    std::string apply(rlim_t bytes)
    {
        if (m_applied)
            return "";
        if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
            return errnoText("getrlimit");
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) {
            const std::string why = errnoText("setrlimit");
            std::signal(SIGXFSZ, m_savedHandler);
            return why;
        }
        m_applied = true;
        return "";
    }
    void release()
    {
        if (!m_applied)
            return;
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
        m_applied = false;
    }
    bool applied() const { return m_applied; }

private:
    rlimit m_saved {};
    void (*m_savedHandler)(int) = SIG_DFL;
    bool m_applied = false;
};

} // namespace sg::testing
