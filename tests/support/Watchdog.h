// SPDX-License-Identifier: MIT
#pragma once
// Ends a test that is stuck rather than slow. Armed when made, it runs its
// expiry once, from a thread of its own, if it is neither restarted nor
// destroyed within its limit. The thread keeps time even while the test's own
// thread is blocked in a system call or in an event loop that never returns.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace sg::testing {

class Watchdog {
public:
    using Expiry = std::function<void()>;

    Watchdog(std::chrono::milliseconds limit, Expiry expiry)
        : m_limit(limit)
        , m_expiry(std::move(expiry))
        , m_deadline(std::chrono::steady_clock::now() + limit)
        , m_thread([this] { watch(); })
    {
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_disarmed = true;
        }
        m_changed.notify_one();
        m_thread.join();
    }

    // The whole limit again, from now (also after it has run out once).
    void restart()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_deadline = std::chrono::steady_clock::now() + m_limit;
            m_expired = false;
        }
        m_changed.notify_one();
    }

    // An expiry that ends the process at once with status, after printing
    // message as a failure.
    static Expiry endProcess(std::string message, int status = 1)
    {
        return [message = std::move(message), status] {
            std::fprintf(stderr, "FAIL!  : %s\n", message.c_str());
            std::fflush(stderr);
            std::_Exit(status);
        };
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_disarmed) {
            if (m_expired) {
                m_changed.wait(lock);
                continue;
            }
            if (m_changed.wait_until(lock, m_deadline) == std::cv_status::timeout && !m_disarmed
                && std::chrono::steady_clock::now() >= m_deadline) {
                m_expired = true;
                lock.unlock();
                m_expiry();
                lock.lock();
            }
        }
    }

    const std::chrono::milliseconds m_limit;
    const Expiry m_expiry;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_expired = false;
    bool m_disarmed = false;
    std::thread m_thread; // last: it uses the members above
};

} // namespace sg::testing
