// SPDX-License-Identifier: MIT
#include "io/TemporaryNames.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

namespace sg {

namespace {

struct Listed {
    int folder;
    std::string name;
};

struct Registry {
    std::mutex lock;
    std::vector<Listed> names;
    bool cleaning = false; // the clean-up thread runs
};

// Never destroyed: a signal may come while the program's statics are being
// destroyed at its end, and the clean-up thread then still uses it.
Registry* const g_registry = new Registry;

// The signals that end a program by default and that it gets from outside.
// SIGPIPE and SIGXFSZ are not among them: the programs ignore both, so that
// a failed write says so.
sigset_t terminatingSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : { SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
             SIGIO, SIGPWR, SIGXCPU })
        sigaddset(&signals, signal);
#ifdef SIGSTKFLT
    sigaddset(&signals, SIGSTKFLT);
#endif
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaddset(&signals, signal);
    return signals;
}

void* cleanUpOnSignal(void* argument)
{
    const sigset_t signals = *static_cast<const sigset_t*>(argument);
    delete static_cast<sigset_t*>(argument);
    int signal = 0;
    while (::sigwait(&signals, &signal) != 0) {
    }
    // Never let go: the program ends here, and no save makes or renames a
    // name meanwhile.
    g_registry->lock.lock();
    for (const Listed& listed : g_registry->names)
        ::unlinkat(listed.folder, listed.name.c_str(), 0);
    // The signal's own action, which ends the program, on this thread.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal); // a signal whose default action this process was denied
}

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

} // namespace

std::unique_lock<std::mutex> TemporaryNames::hold()
{
    return std::unique_lock<std::mutex>(g_registry->lock);
}

void TemporaryNames::note(int folder, const std::string& name)
{
    g_registry->names.push_back({ folder, name });
}

void TemporaryNames::forget(int folder, const std::string& name)
{
    std::vector<Listed>& names = g_registry->names;
    const auto found = std::find_if(names.begin(), names.end(),
        [&](const Listed& listed) { return listed.folder == folder && listed.name == name; });
    if (found != names.end()) {
        *found = std::move(names.back());
        names.pop_back();
    }
}

std::size_t TemporaryNames::count()
{
    const std::lock_guard<std::mutex> lock(g_registry->lock);
    return g_registry->names.size();
}

void cleanUpOnTerminatingSignals()
{
    const std::lock_guard<std::mutex> lock(g_registry->lock);
    if (g_registry->cleaning)
        return;
    sigset_t held;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &held);
    sigset_t signals = terminatingSignals();
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        struct sigaction old {};
        if (sigismember(&signals, signal) == 1
            && (sigismember(&held, signal) == 1 || ::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN))
            sigdelset(&signals, signal);
    }
    sigset_t previous;
    if (::pthread_sigmask(SIG_BLOCK, &signals, &previous) != 0)
        return;
    pthread_t thread;
    auto* argument = new sigset_t(signals);
    if (::pthread_create(&thread, nullptr, cleanUpOnSignal, argument) != 0) {
        // No thread to take them: the signals act as they always did.
        delete argument;
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return;
    }
    ::pthread_detach(thread);
    g_registry->cleaning = true;
}

std::string freshTemporaryName(const std::string& target)
{
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(randomNumber()));
    return "." + target.substr(0, 40) + "." + suffix + ".tmp";
}

} // namespace sg
