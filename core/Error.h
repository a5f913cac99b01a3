// SPDX-License-Identifier: MIT
#pragma once
// The one error type of sinegraph. Core operations throw it when the user's
// request cannot be done (a file that cannot be written, a picture area with no
// width); the window layer catches it in the guard around every handler and
// shows its text. Programmer mistakes are assertions, never an Error.

#include <stdexcept>
#include <string>

namespace sg {

class Error : public std::runtime_error {
public:
    // cause: the errno behind the error, where there is one (0 if none).
    explicit Error(const std::string& message, int cause = 0);
    int cause() const { return m_cause; }

private:
    int m_cause;
};

} // namespace sg
