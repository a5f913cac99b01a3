// SPDX-License-Identifier: MIT
#pragma once
// Support for tests that drive modal windows. A modal window runs its own
// event loop, so whatever a test does inside it must be armed before the
// call that opens it: whenModal() waits, inside that loop, for a modal window
// of the given type to be shown and active on top, and then runs the body
// with it, once.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Lets queued work run, so that a window that is about to close has closed.
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Passed as whenModal()'s timeout: the wait has no end of its own, and a
// window that never comes is no error; it ends with the answer it returned.
inline constexpr int kUntilAnswerGoes = -1;

// What whenModal() returns: whether the body has run.
class ModalAnswer {
public:
    struct State {
        bool answered = false;
        bool abandoned = false;
        bool unlimited = false;
    };

    explicit ModalAnswer(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    ModalAnswer(ModalAnswer&&) = default;
    ModalAnswer& operator=(ModalAnswer&&) = delete;
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;
    ~ModalAnswer()
    {
        if (m_state && m_state->unlimited)
            m_state->abandoned = true;
    }

    bool answered() const { return m_state->answered; }

private:
    std::shared_ptr<State> m_state;
};

// With a timeout in milliseconds a window that does not come in time fails
// the test, and the modal window on top, if any, is closed, since a modal
// loop left running would hang it; the answer may then be dropped at once.
// With kUntilAnswerGoes the wait lasts as long as the answer is kept, so a
// body that refers to the caller's locals never outlives them.
template<typename Window>
ModalAnswer whenModal(std::function<void(Window*)> body, int timeoutMs = 20000)
{
    auto state = std::make_shared<ModalAnswer::State>();
    state->unlimited = timeoutMs == kUntilAnswerGoes;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=] {
        if (state->abandoned) {
            *poll = nullptr; // breaks the cycle of the shared function
            return;
        }
        if (auto* window = qobject_cast<Window*>(QApplication::activeModalWidget()); window && window->isVisible() && window->isActiveWindow()) {
            state->answered = true;
            body(window);
            *poll = nullptr;
            return;
        }
        if (!state->unlimited && clock->elapsed() > timeoutMs) {
            QTest::qFail("the expected modal window did not open", __FILE__, __LINE__);
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(state->unlimited ? 5 : 10, *poll);
    };
    QTimer::singleShot(0, *poll);
    return ModalAnswer(state);
}
