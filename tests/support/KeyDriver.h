// SPDX-License-Identifier: MIT
#pragma once
// Keys pressed as the display server delivers them: at the window that has
// the keyboard, from which Qt routes them as it routes real ones (to an open
// popup first, then to the shortcuts, then to the focus widget). On that the
// two sessions of the real windows drive the dialog and the file dialog.

#include "CompletingComboBox.h"
#include "Forms.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWindow>

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

class KeyDriver {
public:
    // Where a key goes; null when no window of the program has the keyboard.
    using Receiver = std::function<QWindow*()>;

    // The window with the input focus, as an X server gives it.
    static QWindow* focusWindow() { return QGuiApplication::focusWindow(); }
    // The active window, for a compositor that activates windows but gives
    // Qt no keyboard focus of its own.
    static QWindow* activeWindow()
    {
        QWidget* active = QApplication::activeWindow();
        return active ? active->windowHandle() : nullptr;
    }

    explicit KeyDriver(Receiver receiver)
        : m_receiver(std::move(receiver))
    {
    }

    // False when no window of the program has the keyboard.
    bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QWindow* window = m_receiver();
        if (!window)
            return false;
        QTest::keyClick(window, key, modifiers);
        return true;
    }

    // Types text (ASCII only) key by key.
    bool type(const QString& text) const
    {
        for (const QChar c : text) {
            QWindow* window = m_receiver();
            if (!window || c.unicode() >= 0x80)
                return false;
            QTest::keyClick(window, char(c.unicode()));
        }
        return true;
    }

    bool tabTo(const QWidget* dialog, const QWidget* target) const
    {
        return ::tabTo(dialog, target, [this] { return press(Qt::Key_Tab); });
    }

    // How a curve is chosen in the shown dialog.
    enum class Lists {
        Typed,
        Arrows
    };
    enum class Ok {
        TabAndSpace,
        Click
    };

    // In the shown dialog, whose lists are lists (A, B, dm, hm) and whose Ok
    // is ok: each list reached with Tab and chosen by typing its item or with
    // Up and Down, then Ok. Returns "" or what went wrong.
    QString chooseAndConfirm(const QWidget* dialog, const std::vector<CompletingComboBox*>& lists, QPushButton* ok,
        const sg::Curve& curve, Lists how, Ok confirm) const
    {
        const std::array<int, 4> wanted = listIndices(curve);
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            CompletingComboBox* list = lists[i];
            if (!tabTo(dialog, list))
                return QStringLiteral("Tab did not reach %1").arg(list->objectName());
            if (how == Lists::Arrows) {
                // From no selection, Down selects the first item.
                while (list->currentIndex() < wanted[i]) {
                    const int before = list->currentIndex();
                    if (!press(Qt::Key_Down) || list->currentIndex() == before)
                        return QStringLiteral("Down did not move in %1").arg(list->objectName());
                }
                while (list->currentIndex() > wanted[i]) {
                    const int before = list->currentIndex();
                    if (!press(Qt::Key_Up) || list->currentIndex() == before)
                        return QStringLiteral("Up did not move in %1").arg(list->objectName());
                }
            } else if (!type(list->itemText(wanted[i]))) {
                // Tab selects the field's text, so typing replaces it.
                return QStringLiteral("the dialog lost the focus while typing into %1").arg(list->objectName());
            }
            if (list->currentIndex() != wanted[i])
                return QStringLiteral("%1 has item %2 selected, expected %3 (it shows \"%4\")")
                    .arg(list->objectName())
                    .arg(list->currentIndex())
                    .arg(wanted[i])
                    .arg(list->currentText());
        }
        if (confirm == Ok::Click) {
            QTest::mouseClick(ok, Qt::LeftButton);
            return QString();
        }
        if (!tabTo(dialog, ok))
            return QStringLiteral("Tab did not reach Ok");
        if (!press(Qt::Key_Space))
            return QStringLiteral("the dialog lost the focus before Space");
        return QString();
    }

    // In the shown file dialog, whose name field has the focus when it
    // opens: Ctrl+A and path typed over whatever the field holds. Enter is
    // left to the caller. Returns "" or what went wrong.
    QString typeFileName(const QFileDialog* dialog, const QString& path) const
    {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name || dialog->focusWidget() != name)
            return QStringLiteral("the file name field does not have the focus");
        if (!press(Qt::Key_A, Qt::ControlModifier) || !type(path))
            return QStringLiteral("the file dialog lost the focus while the name was typed");
        if (name->text() != path)
            return QStringLiteral("the name field holds \"%1\"").arg(name->text());
        return QString();
    }

private:
    Receiver m_receiver;
};
