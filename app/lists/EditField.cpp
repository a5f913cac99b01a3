// SPDX-License-Identifier: MIT
#include "EditField.h"

#include <QKeyEvent>

namespace {

bool isDeletionKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete
        || event->matches(QKeySequence::Cut) || event->matches(QKeySequence::DeleteStartOfWord)
        || event->matches(QKeySequence::DeleteEndOfWord) || event->matches(QKeySequence::DeleteEndOfLine)
        || event->matches(QKeySequence::DeleteCompleteLine);
}

// True when after is before with one run of characters taken out.
bool isRemovalFrom(const QString& before, const QString& after)
{
    if (after.size() >= before.size())
        return false;
    qsizetype head = 0;
    while (head < after.size() && after[head] == before[head])
        ++head;
    const qsizetype tail = after.size() - head;
    return QStringView(after).right(tail) == QStringView(before).right(tail);
}

} // namespace

sg::TextEdit EditField::classify(const QString& after) const
{
    if (m_keyEdit)
        return *m_keyEdit;
    return isRemovalFrom(m_textBefore, after) ? sg::TextEdit::Deleted : sg::TextEdit::Typed;
}

void EditField::keyPressEvent(QKeyEvent* event)
{
    // An Alt chord is meant for an access key; one that none took types
    // nothing. Ctrl+Alt stays, as some keyboards type with it (AltGr).
    const Qt::KeyboardModifiers chord = event->modifiers() & (Qt::AltModifier | Qt::ControlModifier);
    if (chord == Qt::AltModifier && !event->text().isEmpty()) {
        event->ignore();
        return;
    }
    m_textBefore = text();
    if (isDeletionKey(event))
        m_keyEdit = sg::TextEdit::Deleted;
    else if (!event->text().isEmpty() || event->matches(QKeySequence::Paste))
        m_keyEdit = sg::TextEdit::Typed;
    QLineEdit::keyPressEvent(event);
    m_keyEdit.reset();
}

bool EditField::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ContextMenu:
    case QEvent::MouseButtonRelease:
    case QEvent::Drop:
    case QEvent::InputMethod:
        m_textBefore = text();
        break;
    default:
        break;
    }
    return QLineEdit::event(event);
}
