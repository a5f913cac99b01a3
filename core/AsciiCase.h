// SPDX-License-Identifier: MIT
#pragma once
// Letter case as the program ignores it, wherever it does (the dialog's
// completion, the render command's limit texts): ASCII letters only, so that
// a text compares the same in every locale; every other byte stands for itself.

#include <cstddef>
#include <string_view>

namespace sg {

constexpr char foldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool beginsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (prefix.size() > text.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (foldCase(text[i]) != foldCase(prefix[i]))
            return false;
    }
    return true;
}

constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && beginsWithIgnoringCase(a, b);
}

} // namespace sg
