// SPDX-License-Identifier: MIT
#pragma once
// How an error reaches the user: the text of the message box and its caption.
// The window layer's error handler uses these; nothing here shows anything.

#include <string>
#include <string_view>

namespace sg {

// The message as the box shows it: with "." appended when its last character
// has a code above that of "." (so "x" gains one, "x." and "x!" do not).
std::string messageBoxText(std::string_view message);

// The application's title, from the program file's path: the file name
// without its folder and without anything from its first "." on, with every
// letter after the first in lower case ("/usr/bin/SineGraph.bin" -> "Sinegraph").
std::string applicationTitle(std::string_view programPath);

} // namespace sg
