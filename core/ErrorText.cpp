// SPDX-License-Identifier: MIT
#include "ErrorText.h"

#include <cstring>

namespace sg {

std::string causeText(int errnum)
{
    std::string cause = std::strerror(errnum);
    while (!cause.empty() && (cause.back() == ' ' || cause.back() == '\n' || cause.back() == '\r' || cause.back() == '.'))
        cause.pop_back();
    return cause;
}

std::string cannotCreateFileMessage(std::string_view path, int errnum)
{
    return "Cannot create file \"" + std::string(path) + "\". " + causeText(errnum);
}

std::string messageBoxText(std::string_view message)
{
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

std::string applicationTitle(std::string_view programPath)
{
    const std::size_t slash = programPath.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? programPath : programPath.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    std::string title(name);
    for (std::size_t i = 1; i < title.size(); ++i) {
        if (title[i] >= 'A' && title[i] <= 'Z')
            title[i] = static_cast<char>(title[i] - 'A' + 'a');
    }
    return title;
}

} // namespace sg
