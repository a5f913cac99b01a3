// SPDX-License-Identifier: MIT
// Fuzzes the completion rule of the dialog's lists. The first byte picks the
// kind of edit (bit 0: deleted) and the items (bits 1-2: the factors, the
// lower limits, the upper limits, or items of the input's own: the rest of
// the input split at newlines, the last piece being the text). Otherwise the
// rest of the input is the text in the edit field.

#include "Completion.h"
#include "plot/GraphParams.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "completion invariant broken: %s\n", what);
        std::abort();
    }
}

// The rule's plain statement, written for clarity and not for speed: both
// texts lowered with the C library (in the "C" locale, where only ASCII
// letters have another case), then the first item whose lowered text starts
// with the lowered typed text.
std::string lowered(std::string_view text)
{
    std::string result;
    for (const char c : text)
        result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

int firstItemStartingWith(const std::vector<std::string>& items, std::string_view typed)
{
    const std::string wanted = lowered(typed);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (lowered(items[i]).rfind(wanted, 0) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    const sg::TextEdit edit = (flags & 1) != 0 ? sg::TextEdit::Deleted : sg::TextEdit::Typed;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<std::string> ownItems;
    const std::vector<std::string>* items = nullptr;
    switch ((flags >> 1) & 3) {
    case 0: items = &sg::factorItems(); break;
    case 1: items = &sg::lowerLimitItems(); break;
    case 2: items = &sg::upperLimitItems(); break;
    default:
        for (std::size_t newline; (newline = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(newline + 1))
            ownItems.emplace_back(rest.substr(0, newline));
        items = &ownItems;
        break;
    }
    const std::string_view typed = rest;

    const sg::Completion result = sg::completeEdit(*items, typed, edit);

    check(result.index >= -1 && result.index < static_cast<int>(items->size()), "index is -1 or an item's");
    check(result.selectionStart >= 0 && result.selectionLength >= 0, "selection is not negative");
    check(static_cast<std::size_t>(result.selectionStart) + static_cast<std::size_t>(result.selectionLength)
            <= result.text.size(),
        "selection lies within the text");

    // Agreement with the plain search: typing selects the first item that
    // begins with the text, ignoring case; empty text and deletions select none.
    const int expected = edit == sg::TextEdit::Typed && !typed.empty() ? firstItemStartingWith(*items, typed) : -1;
    check(result.index == expected, "the first item the typed text begins is selected, and only that");

    if (result.index >= 0) {
        const std::string& item = (*items)[static_cast<std::size_t>(result.index)];
        check(result.text == item, "the field shows the selected item");
        check(static_cast<std::size_t>(result.selectionStart) == typed.size()
                && static_cast<std::size_t>(result.selectionLength) == item.size() - typed.size(),
            "the completed rest is what is selected");
        // The invariant of overtyping: what stands before the selection, typed
        // again, completes to the same item and the same selection.
        const sg::Completion again =
            sg::completeEdit(*items, std::string_view(result.text).substr(0, typed.size()), sg::TextEdit::Typed);
        check(again.index == result.index && again.text == result.text && again.selectionStart == result.selectionStart
                && again.selectionLength == result.selectionLength,
            "the text before the selection completes to the same item");
    } else {
        check(result.text == typed, "without a selection the text stays as typed");
        check(result.selectionLength == 0, "without a selection nothing is selected");
    }
    if (edit == sg::TextEdit::Deleted)
        check(result.index == -1 && result.selectionLength == 0, "deletion never selects");
    return 0;
}
