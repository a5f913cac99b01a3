// SPDX-License-Identifier: MIT
#include "Error.h"

namespace sg {

Error::Error(const std::string& message)
    : std::runtime_error(message)
{
}

} // namespace sg
