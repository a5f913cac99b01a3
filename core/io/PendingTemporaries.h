// SPDX-License-Identifier: MIT
#pragma once
// The named temporary files of saves in progress, for the signal handler
// that removes them when the program is interrupted. Only a file system
// without unnamed files makes such names, and an unnamed file has one only
// for the instant between its link and its rename.
//
// The contract:
// - The table holds kPendingCapacity names. armPending() takes a free slot
//   for a name before the file of that name is made; it is safe from any
//   number of threads at once, and never gives one slot to two of them.
// - When every slot is taken (or a signal is already being handled) it
//   returns -1, and the caller must then make no file of that name: a save
//   refuses instead. So at most kPendingCapacity named temporaries exist at
//   once, and every one of them is known to the handler.
// - The caller makes the file, then calls createdPending() (also after a
//   failed attempt), and disarmPending() once the name is gone (renamed or
//   removed).
// - The handler is async-signal-safe: it reads only lock-free atomics and
//   memory they publish, and calls only unlinkat() and nanosleep(). A slot
//   being filled is skipped, as no file has its name yet. A slot whose file
//   another thread is making that very moment is waited for (briefly), so
//   that a file made while the handler runs is still removed; and from the
//   handler's start on, no new slot is handed out.

#include <string>

namespace sg {

inline constexpr int kPendingCapacity = 64;

// A name for a temporary file beside the file named target: short whatever
// the target's length, so a valid target name never makes it too long, and
// random, so that names of saves at once do not meet.
std::string freshTemporaryName(const std::string& target);

// Takes a slot for the file name in folder, or returns -1 when there is
// none free, the program is being interrupted, or the name is too long.
int armPending(int folder, const std::string& name);
// The attempt to make the file of the slot's name is over, made or not.
void createdPending(int slot);
// Frees the slot, if slot is one, and sets it to -1.
void disarmPending(int& slot);

// On SIGINT, SIGTERM and SIGHUP, unless they are ignored, the named
// temporaries pending are removed and the program then dies of the signal
// as it would have.
void removeTemporaryFilesOnSignals();

} // namespace sg
