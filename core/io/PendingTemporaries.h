// SPDX-License-Identifier: MIT
#pragma once
// The named temporary files of saves in progress, and the files their opens
// made, for the signal handler that removes them when the program is
// interrupted. Only a file system without unnamed files makes such
// temporary names, and an unnamed file has one only for the instant between
// its link and its rename. A name that did not exist is made, empty, by the
// save's open, as a plain write makes it.
//
// The contract for named temporaries:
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
//
// The contract for files that a save's open made:
// - The table holds kCreatedCapacity of them, the most files a
//   ReplacementGroup holds by its descriptorCapacity(). With HeldSignals in
//   force, armCreated() takes a slot before the open, safe from any number
//   of threads as armPending() is; the caller opens, finds the file's real
//   folder and name, and then either announces them with the file's
//   identity (announceCreated()) or, when the open made nothing, frees the
//   slot (disarmCreated()), before it lets the signals go.
// - When every slot is taken, armCreated() returns kNoSlotFree and the save
//   goes on without one: a signal then leaves that name empty, as it leaves
//   a plain write's. When a signal is being handled it returns
//   kBeingInterrupted, and the caller must not open.
// - Before the save puts its own file over the name (or finishes writing it
//   in place), claimCreated(): false means that the handler has the slot,
//   and the save must put nothing in place. A claimed slot is the caller's
//   to free: once its file is in place, or the one the open made is
//   removed.
// - The handler removes the name only while it holds that very file (the
//   same device and inode, by fstatat() without following a link) and the
//   file is still empty: another save's file renamed over it, or the same
//   file written into by another program, stays. Another process's rename
//   between that check and the unlinkat() is the one case it cannot see.
//
// The handler is async-signal-safe: it reads only lock-free atomics and
// memory they publish, and calls only fstatat(), unlinkat() and nanosleep().
// A slot being filled is skipped, as no file has its name yet. A slot whose
// file another thread is making (or, for a file the open made, placing)
// that very moment is waited for (briefly), so that a file made while the
// handler runs is still removed, and a save's own file put in place is not;
// and from the handler's start on, no new slot is handed out.

#include <string>

#include <csignal>
#include <sys/stat.h>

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

inline constexpr int kCreatedCapacity = 4096;
inline constexpr int kNoSlotFree = -1;
inline constexpr int kBeingInterrupted = -2;

// SIGINT, SIGTERM and SIGHUP held back on this thread while it lives; one
// that arrives meanwhile is delivered when it ends.
class HeldSignals {
public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t m_previous;
    bool m_held;
};

// Takes a slot for a file that the open to come may make, or returns
// kNoSlotFree or kBeingInterrupted.
int armCreated();
// The open made the file described by info, called name in folder. A name
// longer than a file name frees the slot and sets it to -1.
void announceCreated(int& slot, int folder, const std::string& name, const struct stat& info);
// The save is about to put its own file in place; false when the handler
// has the slot. A slot below zero needs no claim.
bool claimCreated(int slot);
// Frees the slot, if slot is one, and sets it to -1.
void disarmCreated(int& slot);

// On SIGINT, SIGTERM and SIGHUP, unless they are ignored, the named
// temporaries pending and the empty files that saves' opens made are
// removed, and the program then dies of the signal as it would have.
void removeTemporaryFilesOnSignals();

} // namespace sg
