// SPDX-License-Identifier: MIT
#include "CompletingComboBox.h"

#include "GraphParams.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStyleOptionComboBox>
#include <QWheelEvent>

#include <optional>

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

// The text field of the list. It tells, for each edit, whether text was
// typed or deleted: from the key that made it, or, for edits made otherwise
// (undo, the context menu, the mouse), by comparing the text before and after.
class EditField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

    sg::TextEdit classify(const QString& after) const
    {
        if (m_keyEdit)
            return *m_keyEdit;
        return isRemovalFrom(m_textBefore, after) ? sg::TextEdit::Deleted : sg::TextEdit::Typed;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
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
    // The other events that can edit the text: the context menu's entries, a
    // middle click's paste, a drop and an input method.
    bool event(QEvent* event) override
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

private:
    std::optional<sg::TextEdit> m_keyEdit;
    QString m_textBefore;
};

// What a screen reader is told of a list: its accessible name ("A", "Dolni
// mez") as the name and what its field shows as the value. Qt's own combo box
// interface gives the field's text as the name too on Linux, so once an item
// was chosen a list would be announced as "3" rather than "A".
class AccessibleList : public QAccessibleWidget {
public:
    explicit AccessibleList(QComboBox* list)
        : QAccessibleWidget(list, QAccessible::ComboBox)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        const auto* list = static_cast<const QComboBox*>(widget());
        switch (kind) {
        case QAccessible::Name:
            return list->accessibleName();
        case QAccessible::Value:
            return list->currentText();
        default:
            return QAccessibleWidget::text(kind);
        }
    }
};

QAccessibleInterface* accessibleListFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("CompletingComboBox") && object && object->isWidgetType())
        return new AccessibleList(static_cast<QComboBox*>(object));
    return nullptr;
}

// The drop-down's own delegate, drawing as before, with items of a height
// of its own: the styles make them as high as their text and margins.
class FixedHeightItems : public QAbstractItemDelegate {
public:
    FixedHeightItems(QAbstractItemDelegate* style, QObject* parent)
        : QAbstractItemDelegate(parent)
        , m_style(style)
    {
        style->setParent(this);
    }

    int height = 0;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_style->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = m_style->sizeHint(option, index);
        if (height > 0)
            size.setHeight(height);
        return size;
    }

private:
    QAbstractItemDelegate* m_style;
};

// Installed when the program loads, before any interface is asked for: Qt
// keeps the first interface it makes for an object.
void installAccessibleListFactory()
{
    QAccessible::installFactory(accessibleListFactory);
}
Q_CONSTRUCTOR_FUNCTION(installAccessibleListFactory)

// The look of the application's style with a drop-down button as narrow as
// a scroll bar, as the design's lists have. The styles' own buttons are
// wider, and in a list 33 pixels wide they leave its field too little room
// for "-3".
class ListStyle : public QProxyStyle {
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
        const QWidget* widget) const override
    {
        const QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
        if (control != CC_ComboBox || (part != SC_ComboBoxArrow && part != SC_ComboBoxEditField))
            return rect;
        const QRect arrow = QProxyStyle::subControlRect(control, option, SC_ComboBoxArrow, widget);
        const int narrower = arrow.width() - pixelMetric(PM_ScrollBarExtent, option, widget);
        if (narrower <= 0)
            return rect;
        const bool rightToLeft = option->direction == Qt::RightToLeft;
        if (part == SC_ComboBoxArrow)
            return rightToLeft ? rect.adjusted(0, 0, -narrower, 0) : rect.adjusted(narrower, 0, 0, 0);
        return rightToLeft ? rect.adjusted(-narrower, 0, 0, 0) : rect.adjusted(0, 0, narrower, 0);
    }
};

// One style for all lists, made with the first and kept by the application:
// each style made anew would make its own instance of the application's style.
QStyle* listStyle()
{
    const QString name = QStringLiteral("sinegraph list style");
    QCoreApplication* application = QCoreApplication::instance();
    QStyle* style = application->findChild<QStyle*>(name, Qt::FindDirectChildrenOnly);
    if (!style) {
        style = new ListStyle;
        style->setObjectName(name);
        style->setParent(application);
    }
    return style;
}

} // namespace

CompletingComboBox::CompletingComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setStyle(listStyle());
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
