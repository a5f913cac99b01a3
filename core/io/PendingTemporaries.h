// SPDX-License-Identifier: MIT
#pragma once
// The named temporary files of saves in progress, for the signal handler
// that removes them when the program is interrupted. A handler may only read
// plain memory and lock-free atomics, so each name has a slot of a fixed
// table: its folder's descriptor and its name, published by a flag once both
// are in place.
//
// Only a file system without unnamed files makes named temporaries; a save
// that finds every slot taken still saves, its temporary then unguarded.

#include <string>

namespace sg {

// A name for a temporary file beside the file named target: short whatever
// the target's length, so a valid target name never makes it too long, and
// random, so that names of saves at once do not meet.
std::string freshTemporaryName(const std::string& target);

// Takes a slot for the file name in folder, or returns -1 when there is
// none free or the name is too long.
int armPending(int folder, const std::string& name);
// Frees the slot, if slot is one, and sets it to -1.
void disarmPending(int& slot);

// On SIGINT, SIGTERM and SIGHUP, unless they are ignored, the named
// temporaries pending are removed and the program then dies of the signal
// as it would have.
void removeTemporaryFilesOnSignals();

} // namespace sg
