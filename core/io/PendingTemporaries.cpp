// SPDX-License-Identifier: MIT
#include "io/PendingTemporaries.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace sg {

namespace {

std::uint64_t randomNumber()
{
    std::uint64_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value))
        return value;
    // Without the kernel's random numbers a clock still gives distinct names;
    // O_EXCL and linkat() keep a guessed name harmless.
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<std::uint64_t>(ticks) * 0x9e3779b97f4a7c15u ^ static_cast<std::uint64_t>(::getpid());
}

// The flag is an atomic because the signal may arrive on another thread than
// the one that filled the slot (a batch saves on several).
struct PendingName {
    std::atomic<int> armed;
    int folder;
    char name[NAME_MAX + 1];
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the flag");
constexpr int kPendingSlots = 64;
PendingName g_pending[kPendingSlots];

extern "C" void removePendingAndDie(int signal)
{
    const int saved = errno;
    for (PendingName& pending : g_pending) {
        if (pending.armed.load(std::memory_order_acquire))
            ::unlinkat(pending.folder, pending.name, 0);
    }
    errno = saved;
    // SA_RESETHAND gave the signal its default action back, SA_NODEFER lets
    // it through at once: the program dies of it, as it would have.
    ::raise(signal);
}

} // namespace

std::string freshTemporaryName(const std::string& target)
{
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(randomNumber()));
    return "." + target.substr(0, 40) + "." + suffix + ".tmp";
}

int armPending(int folder, const std::string& name)
{
    if (name.size() > NAME_MAX)
        return -1;
    for (int i = 0; i < kPendingSlots; ++i) {
        if (!g_pending[i].armed.load(std::memory_order_relaxed)) {
            g_pending[i].folder = folder;
            std::memcpy(g_pending[i].name, name.c_str(), name.size() + 1);
            g_pending[i].armed.store(1, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void disarmPending(int& slot)
{
    if (slot >= 0)
        g_pending[slot].armed.store(0, std::memory_order_release);
    slot = -1;
}

void removeTemporaryFilesOnSignals()
{
    for (const int signal : { SIGINT, SIGTERM, SIGHUP }) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue; // ignored by whoever started us (nohup): stays ignored
        struct sigaction action {};
        action.sa_handler = removePendingAndDie;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace sg
