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
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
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

// A slot's state is what the handler goes by. Filling: a thread has it and
// is writing the name, which no file has yet. Making: the name is complete
// and the file is being made (by the thread in maker). Pending: the file may
// exist. The state is atomic because the signal may arrive on another thread
// than the one that fills the slot (a batch saves on several).
enum SlotState : int { kFree, kFilling, kMaking, kPending };

struct PendingName {
    std::atomic<int> state;
    std::atomic<pid_t> maker;
    int folder;
    char name[NAME_MAX + 1];
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free,
    "the signal handler reads the state");
PendingName g_pending[kPendingCapacity];

// A file that a save's open made, known by its folder, name and identity.
// Making: a thread has the slot and is opening the file (with the three
// signals held), its identity not yet known. Pending: the identity is
// published. Placing: the thread that has it is putting its own file in
// place. Removing: the handler has it.
enum CreatedState : int { kCreatedFree, kCreatedFilling, kCreatedMaking, kCreatedPending, kCreatedPlacing, kCreatedRemoving };

struct CreatedName {
    std::atomic<int> state;
    std::atomic<pid_t> maker;
    int folder;
    dev_t device;
    ino_t inode;
    char name[NAME_MAX + 1];
};
CreatedName g_created[kCreatedCapacity];

// Set by the handler: from then on no slot is handed out.
std::atomic<int> g_interrupted { 0 };

void removeIfStillMade(const CreatedName& created)
{
    struct stat now {};
    if (::fstatat(created.folder, created.name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == created.device
        && now.st_ino == created.inode && now.st_size == 0)
        ::unlinkat(created.folder, created.name, 0);
}

// The file a save's open made goes if the name still holds it, empty. A slot
// that another thread is filling or placing is waited for (briefly), as its
// file is either about to be known or about to be replaced by the save's own.
void removeCreated(CreatedName& created, pid_t self)
{
    for (int waited = 0; waited < 1000; ++waited) {
        int state = created.state.load(std::memory_order_acquire);
        if (state == kCreatedPending) {
            // Taken from the saving thread, which then puts nothing in place.
            if (created.state.compare_exchange_strong(state, kCreatedRemoving, std::memory_order_acquire))
                removeIfStillMade(created);
            else
                continue;
            return;
        }
        if (state != kCreatedMaking && state != kCreatedPlacing)
            return; // free, being filled before any open, or another handler's
        if (created.maker.load(std::memory_order_relaxed) == self) {
            // Interrupted on this very thread: making, its signals were held,
            // so this is a synchronous signal before the identity is known;
            // placing, it renames no more, and its own file is another one.
            if (state == kCreatedPlacing)
                removeIfStillMade(created);
            return;
        }
        const timespec pause { 0, 1000000 };
        ::nanosleep(&pause, nullptr);
    }
}

extern "C" void removePendingAndDie(int signal)
{
    const int saved = errno;
    g_interrupted.store(1);
    const pid_t self = ::gettid();
    for (CreatedName& created : g_created) {
        if (created.state.load(std::memory_order_acquire) != kCreatedFree)
            removeCreated(created, self);
    }
    for (PendingName& pending : g_pending) {
        int state = pending.state.load(std::memory_order_acquire);
        // Another thread making the file this moment: the file may appear
        // after an unlink now, so its making is waited for (an open or a
        // link takes far less than the second this allows).
        for (int waited = 0; state == kMaking && pending.maker.load(std::memory_order_relaxed) != self && waited < 1000;
             ++waited) {
            const timespec pause { 0, 1000000 };
            ::nanosleep(&pause, nullptr);
            state = pending.state.load(std::memory_order_acquire);
        }
        if (state == kMaking || state == kPending)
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
    for (int i = 0; i < kPendingCapacity && !g_interrupted.load(); ++i) {
        PendingName& pending = g_pending[i];
        int expected = kFree;
        // One step takes the slot, so no two threads ever fill one.
        if (!pending.state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire, std::memory_order_relaxed))
            continue;
        pending.folder = folder;
        std::memcpy(pending.name, name.c_str(), name.size() + 1);
        pending.maker.store(::gettid(), std::memory_order_relaxed);
        // Sequentially consistent with the handler's flag: either the handler
        // sees this slot being made, and waits for it, or this thread sees
        // the handler at work, and makes no file.
        pending.state.store(kMaking);
        if (g_interrupted.load()) {
            pending.state.store(kFree, std::memory_order_release);
            return -1;
        }
        return i;
    }
    return -1;
}

void createdPending(int slot)
{
    if (slot >= 0)
        g_pending[slot].state.store(kPending, std::memory_order_release);
}

void disarmPending(int& slot)
{
    if (slot >= 0)
        g_pending[slot].state.store(kFree, std::memory_order_release);
    slot = -1;
}

HeldSignals::HeldSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
        sigaddset(&signals, signal);
    m_held = ::pthread_sigmask(SIG_BLOCK, &signals, &m_previous) == 0;
}

HeldSignals::~HeldSignals()
{
    // A signal held meanwhile arrives now, its handler finding the slot
    // published or free.
    if (m_held)
        ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

int armCreated()
{
    for (int i = 0; i < kCreatedCapacity && !g_interrupted.load(); ++i) {
        CreatedName& created = g_created[i];
        if (created.state.load(std::memory_order_relaxed) != kCreatedFree)
            continue;
        int expected = kCreatedFree;
        if (!created.state.compare_exchange_strong(expected, kCreatedFilling, std::memory_order_acquire,
                std::memory_order_relaxed))
            continue;
        created.maker.store(::gettid(), std::memory_order_relaxed);
        // As for a named temporary: either the handler sees this slot being
        // made, and waits for it, or this thread sees the handler at work.
        created.state.store(kCreatedMaking);
        if (g_interrupted.load()) {
            created.state.store(kCreatedFree, std::memory_order_release);
            return kBeingInterrupted;
        }
        return i;
    }
    return g_interrupted.load() ? kBeingInterrupted : kNoSlotFree;
}

void announceCreated(int& slot, int folder, const std::string& name, const struct stat& info)
{
    if (slot < 0)
        return;
    if (name.size() > NAME_MAX) {
        disarmCreated(slot);
        return;
    }
    CreatedName& created = g_created[slot];
    created.folder = folder;
    created.device = info.st_dev;
    created.inode = info.st_ino;
    std::memcpy(created.name, name.c_str(), name.size() + 1);
    created.state.store(kCreatedPending, std::memory_order_release);
}

bool claimCreated(int slot)
{
    if (slot < 0)
        return true;
    CreatedName& created = g_created[slot];
    // The thread that commits may not be the one that opened (a group
    // commits on one): the handler must know which one places it.
    created.maker.store(::gettid(), std::memory_order_relaxed);
    int expected = kCreatedPending;
    return created.state.compare_exchange_strong(expected, kCreatedPlacing, std::memory_order_acq_rel,
        std::memory_order_relaxed);
}

void disarmCreated(int& slot)
{
    if (slot >= 0)
        g_created[slot].state.store(kCreatedFree, std::memory_order_release);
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
