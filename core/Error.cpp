// SPDX-License-Identifier: MIT
#include "Error.h"

namespace sg {

Error::Error(const std::string& message, int cause)
    : std::runtime_error(message)
    , m_cause(cause)
{
}

} // namespace sg
