// SPDX-License-Identifier: MIT
#pragma once
// The completion rule of the parameter dialog's lists: how typing into a
// list's text field selects one of its items and completes the field.

#include <string>
#include <string_view>
#include <vector>

namespace sg {

// How an edit of a list's text field changes the list's selection.
enum class TextEdit {
    Typed,   // text was inserted (a key that adds a character, a paste)
    Deleted, // text was removed (Backspace, Delete, cut)
};

struct Completion {
    int index = -1;          // the selected item, or -1 for none
    std::string text;        // what the text field shows afterwards
    int selectionStart = 0;  // the part of text selected for overtyping,
    int selectionLength = 0; // in characters (0 when nothing is selected)
};

// Typing selects the first item, in list order, that begins with the typed
// text (ASCII letter case ignored) and completes the field with the rest of
// that item, selected so that the next key overtypes it. Text that begins no
// item, empty text, and any deletion select nothing and keep the text as it is.
Completion completeEdit(const std::vector<std::string>& items, std::string_view text, TextEdit edit);

} // namespace sg
