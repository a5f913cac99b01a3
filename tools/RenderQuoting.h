// SPDX-License-Identifier: MIT
#pragma once
// How sinegraph-render quotes text in its messages: file names as coreutils
// quotes them, and the user's text that an error echoes, which is quoted the
// same way, and cut short. Both keep a message on one line and
// show what was typed, whatever it was.

#include <string>
#include <string_view>

namespace sg {

// A file name for a message, as coreutils' own messages quote names (its
// shell-escape-always style in a UTF-8 locale, as in "touch: cannot touch
// 'my pic.bmp'"), so that a shell reads it back and a terminal shows it on
// one line: always in quotes, single ones, or double ones when the only
// character a shell treats specially is a single quote (else each is
// '\''); each run of controls (C0, DEL, C1), line and paragraph separators,
// bidi controls and bytes that are not UTF-8 as $'...' with C escapes, octal
// for each byte of a multi-byte character, as in 'a'$'\033''b'. coreutils
// prints the bidi controls as they are; here they are escaped, as they would
// reorder the message around the name.
std::string quotedFileName(std::string_view name);

// The user's text as an error echoes it: quoted as quotedFileName() quotes,
// so that it stands apart from the message's own words; a text longer than 60
// characters is cut after the 60th, marked by "...".
std::string echoedText(std::string_view text);

} // namespace sg
