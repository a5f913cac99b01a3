// SPDX-License-Identifier: MIT
#include "ModalForm.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

ModalForm::ModalForm(QWidget* parent)
    : QDialog(parent)
{
}

// Enter clicks the focused button, so that button is drawn as the default
// one, and none is while anything else has the focus. When the form is
// hidden or a drop-down opens the focus stays where it is, and so does the
// look, so a later showing looks as it did.
bool ModalForm::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* button = qobject_cast<QPushButton*>(watched); button && button->window() == this) {
        if (event->type() == QEvent::FocusIn) {
            button->setDefault(true); // and no other
        } else if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                button->setDefault(false);
        }
    }
    return QDialog::eventFilter(watched, event);
}

int ModalForm::ShowModal()
{
    m_modalResult = mrNone;
    m_running = true;
    // exec() returns only through closeIfResultSet(), which passes the result
    // on; nothing else in the form calls done().
    exec();
    m_running = false;
    return m_modalResult;
}

void ModalForm::SetModalResult(int result)
{
    m_modalResult = result;
    if (m_running && result != mrNone) {
        // Queued, so that the rest of the current handler (a click handler
        // that may clear the result again) runs before the form decides.
        QTimer::singleShot(0, this, &ModalForm::closeIfResultSet);
    }
}

void ModalForm::closeIfResultSet()
{
    if (m_running && m_modalResult != mrNone && isVisible())
        done(m_modalResult);
}

void ModalForm::bindModalResults()
{
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        const int result = button->property("modalResult").toInt();
        if (result != mrNone)
            connect(button, &QAbstractButton::clicked, this, [this, result] { SetModalResult(result); });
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
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A focused button normally takes Enter itself; one that let it
        // through is clicked here. Anything else ignores Enter, which
        // QDialog would otherwise pass to its default button.
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()); button && button->isEnabled())
            button->click();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void ModalForm::setVisible(bool visible)
{
    // The window manager would place each showing afresh; a later showing
    // comes back where the user left the last one (its size stays by itself).
    if (visible && m_shownBefore && !isVisible())
        move(m_lastPosition);
    QDialog::setVisible(visible);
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
        for (QPushButton* button : findChildren<QPushButton*>())
            button->installEventFilter(this);
        // The first showing starts on the first control in tab order.
        for (QWidget* widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain()) {
            if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(this)) {
                widget->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
}
