// SPDX-License-Identifier: MIT
#include "CompletingComboBox.h"

#include "lists/AccessibleList.h"
#include "Completion.h"
#include "lists/EditField.h"
#include "lists/FixedHeightItems.h"
#include "lists/ListStyle.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QWheelEvent>

CompletingComboBox::CompletingComboBox(QWidget* parent)
    : QComboBox(parent)
{
    AccessibleList::installFactory();
    setStyle(ListStyle::shared());
    // The wheel over a list that has not the focus changes nothing, so the
    // wheel must not give it the focus either.
    setFocusPolicy(Qt::StrongFocus);

    auto* field = new EditField(this);
    setLineEdit(field);
    // Qt's own inline completer would complete without selecting the item;
    // the core's rule does both.
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    // On Enter and on losing the focus, QComboBox selects an item whose text
    // equals the field's, even after a deletion that has just cleared the
    // selection; here only typing and the drop-down select.
    disconnect(field, &QLineEdit::editingFinished, this, nullptr);
    connect(field, &QLineEdit::textEdited, this, &CompletingComboBox::completeTypedText);
    // An arrow key, the wheel or the drop-down puts the item's text into the
    // field with the cursor after it and nothing selected, so the next key
    // would add to it; selected, as completion leaves it, the next key
    // replaces it.
    connect(this, &QComboBox::activated, field, &QLineEdit::selectAll);

    // Qt selects the first item added to an empty list; here adding items
    // never changes the selection. These run after the combo box's own
    // handlers, which were connected when it made its model.
    connect(model(), &QAbstractItemModel::rowsAboutToBeInserted, this,
        &CompletingComboBox::rememberSelectionBeforeInsert);
    connect(model(), &QAbstractItemModel::rowsInserted, this, &CompletingComboBox::keepSelectionAfterInsert);
}

void CompletingComboBox::setItemHeight(int height)
{
    m_itemHeight = height;
    keepItemHeight();
}

void CompletingComboBox::showPopup()
{
    keepItemHeight();
    QComboBox::showPopup();
}

// The combo box puts a delegate of its own back when it changes its view or
// becomes editable, so the drop-down's is checked again before it opens.
void CompletingComboBox::keepItemHeight()
{
    QAbstractItemView* list = view();
    auto* items = dynamic_cast<FixedHeightItems*>(list->itemDelegate());
    if (!items) {
        items = new FixedHeightItems(list->itemDelegate(), this);
        list->setItemDelegate(items);
    }
    if (items->height != m_itemHeight) {
        items->height = m_itemHeight;
        list->doItemsLayout();
    }
}

std::vector<std::string> CompletingComboBox::itemTexts() const
{
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(count()));
    for (int i = 0; i < count(); ++i)
        texts.push_back(itemText(i).toStdString());
    return texts;
}

void CompletingComboBox::showEvent(QShowEvent* event)
{
    QComboBox::showEvent(event);
    if (!hasFocus())
        showTextFromItsStart();
}

void CompletingComboBox::wheelEvent(QWheelEvent* event)
{
    // Only the list being worked with answers the wheel; elsewhere it would
    // choose an item under a pointer that merely passes by.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void CompletingComboBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    showTextFromItsStart();
}

void CompletingComboBox::showTextFromItsStart()
{
    // A line edit scrolls to keep its cursor in view, and setting its text
    // puts the cursor at the end.
    if (QLineEdit* field = lineEdit())
        field->setCursorPosition(0);
}

void CompletingComboBox::completeTypedText(const QString& text)
{
    QLineEdit* field = lineEdit();
    const sg::TextEdit edit = static_cast<EditField*>(field)->classify(text);
    const sg::Completion completion = sg::completeEdit(itemTexts(), text.toStdString(), edit);
    const QString shown = QString::fromStdString(completion.text);
    const int cursor = field->cursorPosition();

    // setCurrentIndex() puts the item's text (or, for -1, nothing) into the
    // field, so the text the rule asks for is put back afterwards.
    if (completion.index != currentIndex())
        setCurrentIndex(completion.index);
    if (field->text() != shown) {
        field->setText(shown);
        field->setCursorPosition(cursor);
    }
    if (completion.selectionLength > 0)
        field->setSelection(completion.selectionStart, completion.selectionLength);
}

void CompletingComboBox::rememberSelectionBeforeInsert()
{
    m_indexBeforeInsert = currentIndex();
    m_textBeforeInsert = currentText();
}

void CompletingComboBox::keepSelectionAfterInsert()
{
    if (m_indexBeforeInsert == -1 && currentIndex() != -1) {
        setCurrentIndex(-1);
        setEditText(m_textBeforeInsert);
    }
}
