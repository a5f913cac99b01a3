// SPDX-License-Identifier: MIT
#pragma once
// How an error reaches the user: the texts of a save that failed, the text of
// the message box and its caption. The file mechanism and the window layer's
// error handler use these; nothing here shows anything.

#include <string>
#include <string_view>

namespace sg {

// strerror(errnum) stripped of trailing spaces, line breaks and full stops.
std::string causeText(int errnum);

// "Cannot create file "<path>". <cause>", the cause as causeText() gives it.
std::string cannotCreateFileMessage(std::string_view path, int errnum);

// The message of a write that stopped part-way.
inline constexpr std::string_view kStreamWriteError = "Stream write error";

// The message as the box shows it: with "." appended when its last character
// has a code above that of "." (so "x" gains one, "x." and "x!" do not).
std::string messageBoxText(std::string_view message);

// The application's title, from the program file's path: the file name
// without its folder and without anything from its first "." on, with every
// letter after the first in lower case ("/usr/bin/SineGraph.bin" -> "Sinegraph").
std::string applicationTitle(std::string_view programPath);

} // namespace sg
