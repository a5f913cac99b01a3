// SPDX-License-Identifier: MIT
#include "Completion.h"

#include "AsciiCase.h"

namespace sg {

Completion completeEdit(const std::vector<std::string>& items, std::string_view text, TextEdit edit)
{
    if (edit == TextEdit::Typed && !text.empty()) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::string& item = items[i];
            if (beginsWithIgnoringCase(item, text)) {
                return { static_cast<int>(i), item, static_cast<int>(text.size()),
                    static_cast<int>(item.size() - text.size()) };
            }
        }
    }
    return { -1, std::string(text), 0, 0 };
}

} // namespace sg
