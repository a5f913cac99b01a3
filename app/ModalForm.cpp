// SPDX-License-Identifier: MIT
#include "ModalForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

ModalForm::ModalForm(QWidget* parent)
    : QDialog(parent)
{
    // Emitted once the buttons' own focus handlers have moved the default,
    // also when the window is left or comes back.
    connect(qApp, &QApplication::focusChanged, this, &ModalForm::showFocusedButtonAsDefault);
}

ModalForm::~ModalForm()
{
    // The focus still moves while QWidget takes the form's widgets down,
    // when this is no ModalForm any more.
    disconnect(qApp, &QApplication::focusChanged, this, &ModalForm::showFocusedButtonAsDefault);
}

// The buttons are Qt's auto-default ones: the focused one takes Enter and is
// drawn as the default. Qt's dialog, though, also keeps a default while
// anything else has the focus (the first button that was the default, or
// on the first showing the first in tab order), and takes it from the
// focused button while the window is hidden or behind another. Here the
// default is the button that has the form's focus, active or not, so that a
// later showing looks as the last one ended, and no other.
void ModalForm::showFocusedButtonAsDefault()
{
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->window() == this)
            button->setDefault(button == focusWidget());
    }
}

void ModalForm::SetModalResult(int modalResult)
{
    setResult(modalResult);
    if (isModal() && modalResult != mrNone) {
        // Queued, so that the rest of the current handler (a click handler
        // that may clear the result again) runs before the form decides.
        QTimer::singleShot(0, this, [this] {
            if (isModal() && isVisible() && result() != mrNone)
                done(result());
        });
    }
}

void ModalForm::bindModalResults()
{
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        const int modalResult = button->property("modalResult").toInt();
        if (modalResult != mrNone)
            connect(button, &QAbstractButton::clicked, this, [this, modalResult] { SetModalResult(modalResult); });
    }
}

void ModalForm::accept()
{
    SetModalResult(mrOk);
}

void ModalForm::reject()
{
    SetModalResult(mrCancel);
}

void ModalForm::keyPressEvent(QKeyEvent* event)
{
    // A dialog cancels on Escape; this form has no cancel key. Enter is left
    // to Qt: it clicks the default button, which is only ever the focused one.
    if (!event->matches(QKeySequence::Cancel))
        QDialog::keyPressEvent(event);
}

void ModalForm::setVisible(bool visible)
{
    // The window manager would place each showing afresh; a later showing
    // comes back where the user left the last one (its size stays by itself).
    if (visible && m_shownBefore && !isVisible())
        move(m_lastPosition);
    QDialog::setVisible(visible);
    // Qt makes a button the default when a dialog is first shown.
    if (visible)
        showFocusedButtonAsDefault();
}

void ModalForm::hideEvent(QHideEvent* event)
{
    if (!event->spontaneous())
        m_lastPosition = pos();
    QDialog::hideEvent(event);
}

void ModalForm::showEvent(QShowEvent* event)
{
    // QDialog's own handler centres the window over its parent or the screen
    // and hands that to the window manager as a position of the program's;
    // the form is placed where the system places a new window instead.
    QWidget::showEvent(event);
    if (!m_shownBefore) {
        m_shownBefore = true;
        // The first showing starts on the first control in tab order.
        for (QWidget* widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain()) {
            if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(this)) {
                widget->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
}
