// SPDX-License-Identifier: MIT
#pragma once
// The names a save gives its new file before the file is in its place: the
// temporary name between the link and the rename, and, on a file system
// without unnamed files, the temporary file's own name from the start.
// Every other file a save makes has no name until it is complete, so these
// are all that a signal could leave behind. With
// cleanUpOnTerminatingSignals(), a signal that ends the program takes them
// away first.
//
// A name is made and noted, or renamed or removed and forgotten, under
// hold(): the clean-up waits for the holder, so it finds each name either
// listed or not there. There is no limit to how many are listed.

#include <mutex>
#include <string>

namespace sg {

class TemporaryNames {
public:
    // The clean-up waits while the lock is held. Hold it briefly: for a
    // system call or two, never for a write.
    static std::unique_lock<std::mutex> hold();
    // Under hold(): name now exists in folder, a descriptor that stays open
    // until the name is forgotten.
    static void note(int folder, const std::string& name);
    // Under hold(): name is gone from folder, or is the saved file's now.
    static void forget(int folder, const std::string& name);
    // How many names are listed, for tests.
    static std::size_t count();
};

// Every signal whose default action ends the program and that comes from
// outside it (not a fault of its own, such as SIGSEGV) is held back in
// every thread and taken by one thread of its own, which removes the names
// listed and then ends the program by that very signal, as it would have
// ended. A signal ignored or held back when this is called stays so (nohup).
// Call it before any other thread starts, as threads inherit what is held
// back; calling it again does nothing. Without it, the names listed stay
// behind when a signal ends the program.
void cleanUpOnTerminatingSignals();

// A name for a temporary file beside the file named target: short whatever
// the target's length, so a valid target name never makes it too long, and
// random, so that names of saves at once do not meet.
std::string freshTemporaryName(const std::string& target);

} // namespace sg
