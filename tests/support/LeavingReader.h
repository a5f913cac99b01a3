// SPDX-License-Identifier: MIT
#pragma once
// The reading end of a FIFO that reads a few bytes on a thread of its own and
// then closes, as a reader that has seen enough does. It is open from the
// constructor on, so a writer that opens the FIFO afterwards finds a reader.

#include <algorithm>
#include <cstddef>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

class LeavingReader {
public:
    LeavingReader(const std::string& fifo, std::size_t limit)
        : m_fd(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        m_thread = std::thread([this, limit] {
            std::size_t got = 0;
            while (got < limit && m_fd >= 0) {
                pollfd ready { m_fd, POLLIN, 0 };
                ::poll(&ready, 1, 100);
                char buffer[64];
                const ssize_t n = ::read(m_fd, buffer, std::min(sizeof buffer, limit - got));
                if (n > 0)
                    got += static_cast<std::size_t>(n);
            }
            if (m_fd >= 0)
                ::close(m_fd);
        });
    }
    ~LeavingReader() { m_thread.join(); }
    LeavingReader(const LeavingReader&) = delete;
    LeavingReader& operator=(const LeavingReader&) = delete;

    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd;
    std::thread m_thread;
};
