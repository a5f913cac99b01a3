// SPDX-License-Identifier: MIT
#pragma once
// A FileDescriptor owns one open descriptor and closes it when it goes; it
// can be moved, never copied. close() says whether closing failed, which the
// destructor cannot. It knows nothing of paths or of what the descriptor is.

#include <cerrno>
#include <utility>

#include <unistd.h>

namespace sg {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

    // Returns 0 or the errno of a failed close. On Linux the descriptor is
    // gone even when close() reports EINTR, so EINTR is no failure.
    int close()
    {
        if (m_fd < 0)
            return 0;
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) == 0 || errno == EINTR)
            return 0;
        return errno;
    }

    // Closes without a word, keeping errno as it was.
    void reset()
    {
        if (m_fd >= 0) {
            const int saved = errno;
            ::close(std::exchange(m_fd, -1));
            errno = saved;
        }
    }

private:
    int m_fd = -1;
};

} // namespace sg
