// SPDX-License-Identifier: MIT
#pragma once
// What a screen reader is told of a list: its accessible name ("A", "Dolni
// mez") as the name and what its field shows as the value. Qt's own combo box
// interface gives the field's text as the name too on Linux, so once an item
// was chosen a list would be announced as "3" rather than "A".
//
// The factory that makes it for every CompletingComboBox is installed when
// the program loads, before any interface is asked for: Qt keeps the first
// interface it makes for an object.

#include <QAccessibleWidget>

class QComboBox;

class AccessibleList : public QAccessibleWidget {
public:
    explicit AccessibleList(QComboBox* list);

    QString text(QAccessible::Text kind) const override;

    // Installs the factory, once however often it is called. The list calls
    // it too, so that a program linking the list links the factory with it.
    static void installFactory();
};
