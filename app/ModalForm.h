// SPDX-License-Identifier: MIT
#pragma once
// A ModalForm is a dialog window with the modal-result protocol of sinegraph's
// forms. ShowModal() clears ModalResult() to mrNone, shows the window and runs
// until ModalResult() is not mrNone, then hides the window (it is never
// destroyed by closing) and returns the result.
//
// A button with a modal result (the dynamic property "modalResult", set in
// the form's .ui) sets the form's result when clicked, before any click
// handler connected after bindModalResults() runs, so a handler can set it
// back to mrNone and keep the form open. The close box (or the window
// manager's close key) gives mrCancel.
//
// The form's first showing is placed by the system's default placement,
// never by the program; each later one comes back where the last was left.
//
// Keys: no button is a default or cancel button. Escape does nothing, and
// Enter or Return clicks only a button that has the focus. That button is
// drawn as the default one; while anything else has the focus none is.

#include <QDialog>
#include <QPoint>

inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

class ModalForm : public QDialog {
    Q_OBJECT

public:
    explicit ModalForm(QWidget* parent = nullptr);
    ~ModalForm() override;

    int ShowModal() { return exec(); }

    int ModalResult() const { return result(); }
    // While the form is shown modally, a result other than mrNone closes it
    // once the handler that set it has returned.
    void SetModalResult(int modalResult);

    // Binds every button of the form that has a modal result other than
    // mrNone. Call it after setupUi() and before connecting click handlers.
    void bindModalResults();

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

public slots:
    // QDialog routes the close box through reject(); accept() is here for
    // symmetry. Neither closes at once: both only set the modal result.
    void accept() override;
    void reject() override;

private:
    void showFocusedButtonAsDefault();

    bool m_shownBefore = false;
    QPoint m_lastPosition;
};
