// SPDX-License-Identifier: MIT
#pragma once
// Some faults need a process of their own: a file-size limit, a umask,
// another user, a private mount, a system call refused. runInChild() runs a
// body in a forked child that sends back a report through a pipe; the test
// decides what it should have said. A body that cannot set itself up throws
// Skip, and the child then ends with kSkipStatus.

#include "Errno.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace sg::testing {

inline constexpr int kSkipStatus = 77;

struct Skip {
    explicit Skip(std::string why)
        : reason(std::move(why))
    {
    }
    std::string reason;
};

struct ChildResult {
    int status; // exit status, or 128 + signal
    std::string report;
};

inline ChildResult runInChild(const std::function<std::string()>& body)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return { -1, errnoText("pipe") };
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return { -1, errnoText("fork") };
    if (pid == 0) {
        ::close(channel[0]);
        int status = 0;
        std::string report;
        try {
            report = body();
        } catch (const Skip& skip) {
            status = kSkipStatus;
            report = skip.reason;
        } catch (const std::exception& error) {
            status = 1;
            report = std::string("unexpected exception: ") + error.what();
        }
        for (std::size_t sent = 0; sent < report.size();) {
            const ssize_t n = ::write(channel[1], report.data() + sent, report.size() - sent);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        ::_exit(status);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n > 0)
            report.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(channel[0]);
    int wait = 0;
    while (::waitpid(pid, &wait, 0) < 0 && errno == EINTR) {
    }
    const int status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
    return { status, report };
}

// In a child: the kernel answers every request for an unnamed file
// (O_TMPFILE) with EOPNOTSUPP, as file systems without them do, so that a
// save takes a named temporary file.
inline void refuseUnnamedFiles()
{
    constexpr std::uint32_t kTmpfileBit = O_TMPFILE & ~O_DIRECTORY;
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])), // flags, low half
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, kTmpfileBit),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kTmpfileBit, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
    };
    const sock_fprog filter { static_cast<unsigned short>(std::size(program)), program };
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
        throw Skip(errnoText("cannot filter system calls here (seccomp)"));
}

// In a child: from now on the kernel answers each system call named here
// as told: with an errno (the call fails and does nothing), or, for
// kKillHere, by killing the process at once, as a kill -9 at that very point
// would, or, for kSignalHere, by sending the signal given to
// signalAtSystemCalls() instead of making the call, as a user's ^C or kill at
// that very point would. With whenArgument set, only calls whose argument of
// that index (its low 32 bits) is not zero are answered so: a pwritev()
// beyond offset 0, a second write.
inline constexpr int kKillHere = 0;
inline constexpr int kSignalHere = -1;

inline volatile sig_atomic_t g_signalAtSystemCall = SIGTERM;

// The signal that the calls answered with kSignalHere send: the kernel stops
// such a call with SIGSYS, whose handler sends this one to the process, as a
// user's kill does, and then waits there for it to end the process.
inline void signalAtSystemCalls(int signal)
{
    g_signalAtSystemCall = signal;
    struct sigaction action {};
    action.sa_handler = [](int) {
        ::kill(::getpid(), g_signalAtSystemCall);
        for (int waited = 0; waited < 300; ++waited) {
            const timespec pause { 0, 100000000 };
            ::nanosleep(&pause, nullptr);
        }
        ::_exit(124); // the signal did not end the process
    };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NODEFER;
    if (::sigaction(SIGSYS, &action, nullptr) != 0)
        throw Skip(errnoText("cannot catch SIGSYS"));
}

// renameat, where the architecture has it: a rename may be made as renameat
// or renameat2, and those that came after renameat2 (riscv64) have that one
// alone. Where there is none, the number matches no call.
#ifdef __NR_renameat
constexpr long kRenameAtCall = __NR_renameat;
#else
constexpr long kRenameAtCall = -1;
#endif

struct SystemCallAnswer {
    long number;
    int error = kKillHere;
    int whenArgument = -1;
};

inline void answerSystemCalls(const std::vector<SystemCallAnswer>& answers)
{
    std::vector<sock_filter> program;
    const auto load = [&](std::uint32_t offset) { program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)); };
    for (const SystemCallAnswer& answer : answers) {
        const std::uint32_t action = answer.error == kKillHere ? SECCOMP_RET_KILL_PROCESS
            : answer.error == kSignalHere                      ? SECCOMP_RET_TRAP
                                                               : SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(answer.error) & SECCOMP_RET_DATA);
        load(offsetof(seccomp_data, nr));
        if (answer.whenArgument < 0) {
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(answer.number), 0, 1));
        } else {
            // nr == number: go on to the argument; otherwise skip it all.
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(answer.number), 0, 3));
            load(static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * answer.whenArgument));
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0));
        }
        program.push_back(BPF_STMT(BPF_RET | BPF_K, action));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter { static_cast<unsigned short>(program.size()), program.data() };
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
        throw Skip(errnoText("cannot filter system calls here (seccomp)"));
}

} // namespace sg::testing
