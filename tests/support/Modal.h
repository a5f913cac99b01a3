// SPDX-License-Identifier: MIT
#pragma once
// Support for tests that drive modal windows. A modal window runs its own
// event loop, so whatever a test does inside it must be armed before the
// call that opens it: whenModal() waits, inside that loop, for a modal window
// of the given type to be shown (and, unless told otherwise, active) on top,
// and then runs the body with it, once. executeWhile() builds on it for a
// window whose opening call the test makes itself, and the watchdog's
// expiries below reach the event loop from the watchdog's thread.

#include "Watchdog.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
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

// A window counts once it is shown and active, as a user would see it, or
// with Wait::Shown as soon as it is shown, for a test that drives it by
// its widgets rather than by the keyboard.
enum class Wait {
    Active,
    Shown
};

// With a timeout in milliseconds a window that does not come in time fails
// the test, and the modal window on top, if any, is closed, since a modal
// loop left running would hang it; the answer may then be dropped at once.
// With kUntilAnswerGoes the wait lasts as long as the answer is kept, so a
// body that refers to the caller's locals never outlives them.
template<typename Window>
ModalAnswer whenModal(std::function<void(Window*)> body, int timeoutMs = 20000, Wait wait = Wait::Active)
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
        if (auto* window = qobject_cast<Window*>(QApplication::activeModalWidget()); window && window->isVisible() && (wait == Wait::Shown || window->isActiveWindow())) {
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

// Runs execute(), which shows window modally and returns once it has closed,
// while body works window from inside its modal loop; returns what execute()
// returned. Whatever body leaves open, on purpose or because a check failed,
// is cancelled. Any other dialog that comes up meanwhile (a question, say,
// which would run its own modal loop inside a key press) is closed and fails
// the test, as does a window that was not shown.
template<typename Window, typename Execute>
auto executeWhile(Window* window, Execute execute, const std::function<void(Window*)>& body)
{
    QStringList otherDialogs;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, &watch, [window, &otherDialogs] {
        for (QWidget* topLevel : QApplication::topLevelWidgets()) {
            auto* other = qobject_cast<QDialog*>(topLevel);
            if (other && other != window && other->isVisible()) {
                otherDialogs.append(QString::fromLatin1(other->metaObject()->className()) + u' '
                    + other->windowTitle());
                other->reject();
            }
        }
    });
    watch.start();

    bool shown = false;
    const auto runBody = [window, &body, &shown](Window* active) {
        shown = active == window;
        if (shown)
            body(window);
        if (window->isVisible())
            window->reject();
    };
    const ModalAnswer answer = whenModal<Window>(runBody, kUntilAnswerGoes, Wait::Shown);
    const auto result = execute();
    watch.stop();

    if (!shown && !QTest::currentTestFailed())
        QTest::qFail("the window was not showing when its modal loop ran", __FILE__, __LINE__);
    if (!otherDialogs.isEmpty() && !QTest::currentTestFailed()) {
        const QByteArray message = "another dialog came up: " + otherDialogs.join(QStringLiteral(", ")).toUtf8();
        QTest::qFail(message.constData(), __FILE__, __LINE__);
    }
    return result;
}

// A watchdog's expiry that runs work in context's thread, from its event
// loop (the modal one, if a modal window is open).
inline sg::testing::Watchdog::Expiry inEventLoopOf(QObject* context, std::function<void()> work)
{
    return [context, work = std::move(work)] { QMetaObject::invokeMethod(context, work, Qt::QueuedConnection); };
}

// A watchdog's expiry that ends the application's event loop with status.
inline sg::testing::Watchdog::Expiry endEventLoopWith(int status)
{
    return inEventLoopOf(QCoreApplication::instance(), [status] { QCoreApplication::exit(status); });
}
