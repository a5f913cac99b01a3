// SPDX-License-Identifier: MIT
#pragma once
// A user's session of the real windows, driven from inside the process: the
// Graf menu opened and its entries started, a curve chosen in the dialog and
// confirmed, a file name given to the save dialog. Keys go where the display
// server delivers them (KeyDriver). Every curve drawn is also traced on a
// replay, a surface of the picture area's size that only the core draws on,
// against which the window's picture and the saved files are compared.
//
// The steps return "" or what went wrong, so that a session in an event loop
// of its own can say where it stopped; they fail no test themselves.

#include "Forms.h"
#include "KeyDriver.h"
#include "Modal.h"
#include "plot/Canvas.h"
#include "plot/PlotFrame.h"
#include "plot/Raster.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QString>
#include <QTest>

#include <functional>
#include <memory>

class SessionDriver {
public:
    // Where the session runs, which decides where keys go and who makes the
    // main window active again after a dialog.
    enum class Display {
        // An X server without a window manager: keys go to the window with
        // the input focus, and the driver asks for the main window's focus,
        // as a window manager would give it.
        BareX,
        // A compositor (or a stand-in for one) that activates the windows:
        // keys go to the active window, and the driver waits for the main
        // window to be made active.
        Activating,
    };
    enum class By {
        Keys,
        Mouse
    };

    // How a curve is entered.
    struct Entry {
        By menu = By::Keys; // Alt+G and N, or clicks on Graf and Novy
        KeyDriver::Lists lists = KeyDriver::Lists::Typed;
        KeyDriver::Ok ok = KeyDriver::Ok::TabAndSpace;
    };

    // widgets: the windows' controls, found (FormWidgets::foundAll()); a
    // wait for the focus or for the menu gives up after patienceMs.
    SessionDriver(const FormWidgets& widgets, Display display, int patienceMs)
        : m_widgets(widgets)
        , m_display(display)
        , m_keys(display == Display::BareX ? KeyDriver::Receiver(KeyDriver::focusWindow)
                                           : KeyDriver::Receiver(KeyDriver::activeWindow))
        , m_patienceMs(patienceMs)
        , m_replay(std::make_unique<sg::Raster>(widgets.Image1->Width(), widgets.Image1->Height()))
        , m_replayCanvas(std::make_unique<sg::Canvas>(*m_replay))
    {
        sg::preparePlot(*m_replayCanvas);
    }

    const KeyDriver& keys() const { return m_keys; }
    // The curves drawn so far, traced by the core alone.
    const sg::Raster& replay() const { return *m_replay; }

    // Makes sure the main window is the active one, as it is after start-up
    // and after each dialog; false if it does not become so in time.
    bool mainWindowActive() const
    {
        if (m_display == Display::Activating)
            return QTest::qWaitFor([] { return QApplication::activeWindow() == Form1; }, m_patienceMs);
        // Asked again while the wait lasts: a dialog whose window goes only
        // after the request (which a loaded machine makes likely) takes the
        // focus with it.
        QElapsedTimer sinceAsked;
        const auto activated = [&] {
            if (Form1->isActiveWindow())
                return true;
            if (!sinceAsked.isValid() || sinceAsked.elapsed() > 200) {
                Form1->activateWindow();
                sinceAsked.start();
            }
            return false;
        };
        return QTest::qWaitFor(activated, m_patienceMs);
    }

    // Opens the Graf menu and starts one of its entries, by keyboard (Alt+G
    // and the entry's access key) or by mouse. Returns once the entry's
    // command has finished, with its dialogs answered by what was armed.
    QString openGrafEntry(QAction* entry, By by = By::Keys) const
    {
        if (!mainWindowActive())
            return QStringLiteral("the main window is not active");
        QMenu* graf = m_widgets.Graf1;
        if (by == By::Mouse) {
            QMenuBar* bar = Form1->menuBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(graf->menuAction()).center());
        } else if (!m_keys.press(Qt::Key_G, Qt::AltModifier)) {
            return QStringLiteral("no window of the program has the keyboard for Alt+G");
        }
        if (!QTest::qWaitFor([graf] { return graf->isVisible(); }, m_patienceMs))
            return by == By::Mouse ? QStringLiteral("a click on Graf opened no Graf menu")
                                   : QStringLiteral("Alt+G opened no Graf menu");
        if (by == By::Mouse) {
            QTest::mouseClick(graf, Qt::LeftButton, {}, graf->actionGeometry(entry).center());
            return QString();
        }
        const QString caption = entry->text();
        const int key = caption.at(caption.indexOf(u'&') + 1).toUpper().unicode();
        if (!m_keys.press(Qt::Key(key)))
            return QStringLiteral("the Graf menu has no keyboard focus");
        return QString();
    }

    // Novy, the curve chosen in the dialog and confirmed as entry tells; a
    // dialog in which that went wrong is cancelled. Once the dialog has
    // closed with the curve, the replay gets it too.
    QString drawCurve(const sg::Curve& curve, const Entry& entry)
    {
        QString problem;
        const auto chooseCurve = [&](TForm2* dialog) {
            problem = m_keys.chooseAndConfirm(dialog, m_widgets.lists, m_widgets.Button1, curve, entry.lists, entry.ok);
            if (!problem.isEmpty())
                m_widgets.Button2->click();
        };
        const ModalAnswer answer = whenModal<TForm2>(chooseCurve, kUntilAnswerGoes);
        if (const QString menu = openGrafEntry(m_widgets.Novy1, entry.menu); !menu.isEmpty())
            return menu;
        if (!answer.answered())
            return QStringLiteral("Novy showed no dialog");
        if (!problem.isEmpty())
            return problem;
        if (!Form2->isHidden())
            return QStringLiteral("the dialog stayed open");
        traceCurve(*m_replayCanvas, curve, m_replay->width(), m_replay->height());
        return QString();
    }

    // Arms the answer to the file dialog that Ulozit is about to show: path
    // typed over the name field, then beforeEnter, if any, then Enter; a
    // dialog in which that went wrong is cancelled, so that its modal loop
    // ends. problem receives "" or what went wrong.
    ModalAnswer answerFileDialog(const QString& path, QString& problem, std::function<void()> beforeEnter = {}) const
    {
        const auto typeAndEnter = [this, path, &problem, beforeEnter](QFileDialog* dialog) {
            problem = m_keys.typeFileName(dialog, path);
            if (problem.isEmpty() && beforeEnter)
                beforeEnter();
            if (problem.isEmpty() && !m_keys.press(Qt::Key_Return))
                problem = QStringLiteral("the file dialog lost the focus before Enter");
            if (!problem.isEmpty())
                dialog->reject();
        };
        return whenModal<QFileDialog>(typeAndEnter, kUntilAnswerGoes);
    }

private:
    const FormWidgets& m_widgets;
    const Display m_display;
    const KeyDriver m_keys;
    const int m_patienceMs;
    std::unique_ptr<sg::Raster> m_replay;
    std::unique_ptr<sg::Canvas> m_replayCanvas;
};
