// SPDX-License-Identifier: MIT
#pragma once
// The application's default error handler. Every handler connected to a
// signal is wrapped with guarded(): an error that escapes the handler ends
// it, and is shown in a message box with the stop icon, one OK button, the
// error's message (with the trailing "." rule of sg::messageBoxText) and the
// application's title as caption, laid out as at 96 dpi and scaled to the
// screen as the forms are (FormScaling.h). The event loop then goes on as
// before. Exceptions must not cross Qt's event loop, so nothing else catches
// them.

#include <QString>

#include <exception>

class QWidget;

// sg::applicationTitle() of the program file's path.
QString applicationTitle();

// Shows the box for an error's message and returns when it is closed.
void showErrorBox(const QString& message);
void showException(const std::exception& error);

// A callable that runs (receiver->*handler)() and shows whatever it throws.
template<typename Receiver>
auto guarded(Receiver* receiver, void (Receiver::*handler)())
{
    return [receiver, handler] {
        try {
            (receiver->*handler)();
        } catch (const std::exception& error) {
            showException(error);
        }
    };
}
