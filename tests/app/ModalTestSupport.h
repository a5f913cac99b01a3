// SPDX-License-Identifier: MIT
#pragma once
// Support for tests that drive modal windows. A modal window runs its own
// event loop, so whatever a test does inside it must be armed before the
// call that opens it: whenModal() waits, inside that loop, for a modal window
// of the given type to be on top and then runs the body with it.

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

template<typename Window>
void whenModal(std::function<void(Window*)> body, int timeoutMs = 20000)
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=] {
        if (auto* window = qobject_cast<Window*>(QApplication::activeModalWidget()); window && window->isVisible() && window->isActiveWindow()) {
            body(window);
            *poll = nullptr; // breaks the cycle of the shared function
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            // Leaving a modal loop running would hang the test: report and end it.
            QTest::qFail("the expected modal window did not open", __FILE__, __LINE__);
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}
