// SPDX-License-Identifier: MIT
#pragma once
// The text field of a CompletingComboBox. It tells, for each edit, whether
// text was typed or deleted: from the key that made it, or, for edits made
// otherwise (undo, the context menu, the mouse), by comparing the text before
// and after.

#include "Completion.h"

#include <QLineEdit>
#include <QString>

#include <optional>

class EditField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

    // How the edit that has just made the text after was made.
    sg::TextEdit classify(const QString& after) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The other events that can edit the text: the context menu's entries, a
    // middle click's paste, a drop and an input method.
    bool event(QEvent* event) override;

private:
    std::optional<sg::TextEdit> m_keyEdit;
    QString m_textBefore;
};
