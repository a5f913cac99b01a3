// SPDX-License-Identifier: MIT
#pragma once
// A CompletingComboBox is an editable list whose selection is decided by the
// core's completion rule, not by Qt's: typing the beginning of an item selects
// the first such item and completes the text field with the rest of it,
// selected so that the next key overtypes it; any deletion, and text that
// begins no item, leaves no item selected. The text field keeps whatever text
// it shows (at first the text set with setCurrentText()) while currentIndex()
// is -1, so the selection, never the field's text, is what the list holds.
//
// An Alt chord that no access key takes types nothing. Typed text is never
// added as an item, adding items never selects one, and picking an item from
// the drop-down (mouse or keyboard) selects it as usual. Moving to an item
// with the arrow keys, Page Up and Down, the wheel or the drop-down selects
// its whole text in the field, so that typing replaces it. Without the focus
// the field shows its text from the start, as a narrow list whose text does
// not fit should ("Dolni mez", not "olni mez"). The mouse wheel changes the
// selection only of the list that has the focus, and the drop-down button is
// as narrow as a scroll bar, leaving the field the room the design gives it.
// The drop-down's items are itemHeight high.

#include <QComboBox>

#include <string>
#include <vector>

class CompletingComboBox : public QComboBox {
    Q_OBJECT
    // The height of each item of the drop-down, in pixels; 0 leaves it to
    // the style.
    Q_PROPERTY(int itemHeight READ itemHeight WRITE setItemHeight)

public:
    explicit CompletingComboBox(QWidget* parent = nullptr);

    int itemHeight() const { return m_itemHeight; }
    void setItemHeight(int height);
    void showPopup() override;

    // The items in list order, as the completion rule sees them.
    std::vector<std::string> itemTexts() const;

protected:
    void showEvent(QShowEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void showTextFromItsStart();
    void completeTypedText(const QString& text);
    void rememberSelectionBeforeInsert();
    void keepSelectionAfterInsert();

    void keepItemHeight();

    int m_itemHeight = 0;
    int m_indexBeforeInsert = -1;
    QString m_textBeforeInsert;
};
