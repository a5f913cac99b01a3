// SPDX-License-Identifier: MIT
// The lists of the parameter dialog: the text shown while nothing is
// selected, completion of typed text through the core's rule, deletions,
// Enter, focus changes and the drop-down, all through real key and mouse
// events on a shown window.

#include "CompletingComboBox.h"

#include "Forms.h"
#include "Completion.h"
#include "plot/GraphParams.h"
#include "KnownValues.h"

#include <QAbstractItemView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

class CompletingComboBoxTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        list = new CompletingComboBox(window);
        // Stands for the caption shown while nothing is selected; the factor items are numbers, so
        // it matches none of them.
        list->setCurrentText(QStringLiteral("A"));
        other = new QPushButton(QStringLiteral("other"), window);
        layout->addWidget(list);
        layout->addWidget(other);
        window->show();
        window->activateWindow();
        // A window gets the focus only once it is active, so this wait must come before setFocus
        // and the key events.
        QVERIFY(QTest::qWaitForWindowActive(window));
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
    }
    // The list and the button are children of the window and are deleted with it.
    void cleanup() { delete window; }

    void addingItemsSelectsNothingAndKeepsTheText()
    {
        list->addItems(toQt(sg::factorItems()));
        QCOMPARE(list->count(), 7);
        // A plain QComboBox selects its first item when items are added to an empty one; here the
        // index must stay at -1.
        QCOMPARE(list->currentIndex(), -1);
        QCOMPARE(list->lineEdit()->text(), QStringLiteral("A"));
        QVERIFY(list->isEditable());
    }

    void withoutTheFocusTheTextShowsFromItsStart()
    {
        fill(QStringLiteral("dm"));
        list->setFixedWidth(40); // far too narrow for its text
        list->setCurrentText(QStringLiteral("Dolni mez"));
        other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!list->hasFocus());
        // With the cursor at 0 a field too narrow for its text shows the beginning, not the end.
        QCOMPARE(list->lineEdit()->cursorPosition(), 0);
        QCOMPARE(list->currentIndex(), -1);
        QCOMPARE(list->lineEdit()->text(), QStringLiteral("Dolni mez"));
    }

    void typingCompletesAndSelects_data()
    {
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selected");

        // The completion rule's own table: every typed edit with some text,
        // which is also what typing that text key by key over the field gives.
        for (const sg::known::Edit& edit : sg::known::edits()) {
            // Removals have tests of their own below, and an empty text would send no key at all.
            if (edit.edit != sg::TextEdit::Typed || edit.text.empty())
                continue;
            // The expected selection is cut out of the shown text: "-3*pi" with start 1 and length
            // 4 gives "3*pi". Without a match nothing is selected.
            const QString selected = edit.index < 0
                ? QString()
                : QString::fromStdString(edit.shown.substr(edit.selectionStart, edit.selectionLength));
            QTest::addRow("%s, \"%s\"", sg::known::nameOf(edit.list), edit.text.c_str())
                << QString::fromLatin1(sg::known::nameOf(edit.list)) << QString::fromStdString(edit.text)
                << edit.index << QString::fromStdString(edit.shown) << selected;
        }
    }
    void typingCompletesAndSelects()
    {
        QFETCH(QString, items);
        QFETCH(QString, typed);
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(QString, selected);

        fill(items);
        typeReplacingAll(typed);
        QCOMPARE(list->currentIndex(), index);
        QCOMPARE(list->lineEdit()->text(), text);
        QCOMPARE(list->lineEdit()->selectedText(), selected);
        QCOMPARE(list->count(), int(itemsOf(items).size()));
    }

    void typingOverTheCompletionWithTheSameCharacterCompletesAgain()
    {
        // "-" completes "-3*pi" with "3*pi" selected; "3" overtypes that
        // selection, which shortens the text but is still typing.
        fill(QStringLiteral("lower"));
        typeReplacingAll(QStringLiteral("-3"));
        QCOMPARE(list->currentIndex(), 0);
        QCOMPARE(list->lineEdit()->text(), QStringLiteral("-3*pi"));
        QCOMPARE(list->lineEdit()->selectedText(), QStringLiteral("*pi"));
    }

    void backspaceClearsTheSelection()
    {
        fill(QStringLiteral("factors"));
        typeReplacingAll(QStringLiteral("-"));
        QCOMPARE(list->currentIndex(), 0);

        // Typing "-" showed "-3" with the 3 selected. The first Backspace removes just that
        // completion, the second the typed "-" itself; neither may complete again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QCOMPARE(list->currentIndex(), -1);
        QCOMPARE(list->lineEdit()->text(), QStringLiteral("-"));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QCOMPARE(list->currentIndex(), -1);
        QCOMPARE(list->lineEdit()->text(), QString());
    }

    void deletingDownToAnItemsTextSelectsNothing()
    {
        fill(QStringLiteral("factors"));
        typeReplacingAll(QStringLiteral("-1"));
        QCOMPARE(list->currentIndex(), 2);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        // Home drops any selection and puts the cursor before the "-", so Delete leaves "1". That
        // is the text of another item, yet a deletion must not select it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QCOMPARE(list->lineEdit()->text(), QStringLiteral("1"));
        QCOMPARE(list->currentIndex(), -1);
        QCOMPARE(list->lineEdit()->cursorPosition(), 0);

        // Neither Enter nor leaving the list picks the item by its text.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(list->currentIndex(), -1);
        other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(list->currentIndex(), -1);
        QCOMPARE(list->lineEdit()->text(), QStringLiteral("1"));
    }

    void typedTextIsNeverAdded()
    {
        fill(QStringLiteral("factors"));
        typeReplacingAll(QStringLiteral("9"));
        // By default an editable QComboBox inserts its text as a new item on Enter, so the count
        // is checked after the key.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(list->count(), 7);
        QCOMPARE(list->currentIndex(), -1);
        QCOMPARE(list->lineEdit()->text(), QStringLiteral("9"));

        // Not even text equal to no item after a completion was overtyped.
        typeReplacingAll(QStringLiteral("-5"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        QCOMPARE(list->count(), 7);
        // Comparing the texts also catches an item that was overwritten, which the count alone
        // would miss.
        QCOMPARE(toQtItems(), toQt(sg::factorItems()));
    }

    void editingASelectedItemLeavesNoStaleSelection()
    {
        fill(QStringLiteral("factors"));
        list->setCurrentIndex(5);
        QCOMPARE(list->lineEdit()->text(), QStringLiteral("2"));
        // Item 5 was chosen by index, not typed; its index must still go once the text no longer
        // matches.
        typeReplacingAll(QStringLiteral("x"));
        QCOMPARE(list->currentIndex(), -1);
        QCOMPARE(list->lineEdit()->text(), QStringLiteral("x"));
    }

    void dropDownSelectsWithTheMouse()
    {
        fill(QStringLiteral("upper"));
        list->showPopup();
        QAbstractItemView* view = list->view();
        // The popup must be on screen before its item rectangles are used for a click.
        QTRY_VERIFY(view->isVisible());
        const QRect item = view->visualRect(view->model()->index(1, 0));
        // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
        // view.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(list->currentIndex(), 1);
        QCOMPARE(list->lineEdit()->text(), QStringLiteral("2*PI"));
    }

    void dropDownSelectsWithTheKeyboard()
    {
        fill(QStringLiteral("lower"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
        QAbstractItemView* view = list->view();
        QTRY_VERIFY(view->isVisible());
        // Where the highlight starts in the list is Qt's choice; walk it to
        // the second item.
        for (int i = 0; i < 4 && view->currentIndex().row() != 1; ++i)
            QTest::keyClick(view, view->currentIndex().row() < 1 ? Qt::Key_Down : Qt::Key_Up);
        // The walk stops after four keys at most, so a highlight that never gets to row 1 fails
        // here instead of looping for ever.
        QCOMPARE(view->currentIndex().row(), 1);
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(list->currentIndex(), 1);
        QCOMPARE(list->lineEdit()->text(), QStringLiteral("-2*pi"));
    }

    void inputMethodEditsAreToldByTheirText()
    {
        // Not from a key: a removal is told from the text before the edit.
        fill(QStringLiteral("upper"));
        typeReplacingAll(QStringLiteral("Pix"));
        QCOMPARE(list->currentIndex(), -1);
        QInputMethodEvent removal;
        removal.setCommitString(QString(), -1, 1); // the x before the cursor
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack and the result can be checked on the next line.
        QCoreApplication::sendEvent(list->lineEdit(), &removal);
        QCOMPARE(list->lineEdit()->text(), QStringLiteral("Pi"));
        QCOMPARE(list->currentIndex(), -1); // deleting completes nothing

        // Anything else is typing, which completes.
        list->lineEdit()->selectAll();
        // With the whole text selected the committed "2" replaces "Pi", and completion then turns
        // it into "2*PI".
        QInputMethodEvent typing;
        typing.setCommitString(QStringLiteral("2"));
        QCoreApplication::sendEvent(list->lineEdit(), &typing);
        QCOMPARE(list->currentIndex(), 1);
        QCOMPARE(list->lineEdit()->text(), QStringLiteral("2*PI"));
    }

    void altChordsTypeNothing()
    {
        fill(QStringLiteral("factor"));
        // The same digit without Alt selects item 6 below, which shows that it is the modifier
        // that keeps the text unchanged here.
        QTest::keyClick(QApplication::focusWidget(), '3', Qt::AltModifier);
        QCOMPARE(list->lineEdit()->text(), QStringLiteral("A"));
        QCOMPARE(list->currentIndex(), -1);
        typeReplacingAll(QStringLiteral("3"));
        QCOMPARE(list->currentIndex(), 6);
        // Repeated with an item selected, since a chord must not disturb an existing choice
        // either.
        QTest::keyClick(QApplication::focusWidget(), 'g', Qt::AltModifier);
        QCOMPARE(list->lineEdit()->text(), QStringLiteral("3"));
        QCOMPARE(list->currentIndex(), 6);
        // Alt+Down still opens the drop-down.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(list->view()->isVisible());
    }

    void arrowKeysSelectTheNextItem()
    {
        fill(QStringLiteral("lower"));
        // From no selection, index -1, the first Down goes to item 0 and the second to item 1.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(list->currentIndex(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(list->currentIndex(), 1);
        QCOMPARE(list->lineEdit()->text(), QStringLiteral("-2*pi"));
    }

    // A key or the wheel that moves to another item selects its whole text,
    // as typing does, so that the next key replaces it: "-3" shown after
    // Down, then "2" typed, is "2" with its item chosen, never "-32".
    void movingToAnItemSelectsItsText_data()
    {
        QTest::addColumn<int>("from"); // -1: no item selected
        QTest::addColumn<int>("key");  // 0: the wheel, one step down
        QTest::addColumn<int>("index");
        QTest::newRow("Down from no item") << -1 << int(Qt::Key_Down) << 0;
        QTest::newRow("Down") << 3 << int(Qt::Key_Down) << 4;
        QTest::newRow("Up") << 3 << int(Qt::Key_Up) << 2;
        QTest::newRow("Page Down") << 3 << int(Qt::Key_PageDown) << 4;
        QTest::newRow("Page Up") << 3 << int(Qt::Key_PageUp) << 2;
        QTest::newRow("the wheel") << 3 << 0 << 4;
    }
    void movingToAnItemSelectsItsText()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, index);
        fill(QStringLiteral("factor"));
        if (from >= 0)
            list->setCurrentIndex(from);
        list->lineEdit()->deselect();
        list->lineEdit()->end(false);
        if (key == 0) {
            const QPoint centre = list->rect().center();
            QWheelEvent wheel(centre, list->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(list, &wheel);
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        }
        QCOMPARE(list->currentIndex(), index);
        const QString shown = list->itemText(index);
        QCOMPARE(list->lineEdit()->text(), shown);
        QCOMPARE(list->lineEdit()->selectedText(), shown);

        QTest::keyClick(QApplication::focusWidget(), '2');
        QCOMPARE(list->lineEdit()->text(), QStringLiteral("2"));
        QCOMPARE(list->currentIndex(), list->findText(QStringLiteral("2")));
    }

private:
    // Only "lower" and "upper" have lists of their own. Any other name gives the factors, which is
    // what "factors", "factor" and "dm" above rely on.
    static std::vector<std::string> itemsOf(const QString& name)
    {
        if (name == QLatin1String("lower"))
            return sg::lowerLimitItems();
        if (name == QLatin1String("upper"))
            return sg::upperLimitItems();
        return sg::factorItems();
    }

    // Adds to what the list already holds, so a test calls it once on the fresh list from init.
    void fill(const QString& name) { list->addItems(toQt(itemsOf(name))); }

    // Reads the items back from the widget in order, for comparison with the core's list.
    QStringList toQtItems() const
    {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items.append(list->itemText(i));
        return items;
    }

    // As when the user tabs into the list: the whole text is selected and
    // the first key replaces it.
    void typeReplacingAll(const QString& keys)
    {
        // Only the first key replaces everything; later keys work on what completion left. For
        // "-1" the "-" shows "-3" with the 3 selected, and the 1 overtypes it.
        list->lineEdit()->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), keys);
    }

    // The window owns the other two. All three pointers are set anew by init and are not valid
    // after cleanup.
    QWidget* window = nullptr;
    CompletingComboBox* list = nullptr;
    QPushButton* other = nullptr;
};

// Makes the QApplication that widgets need and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(CompletingComboBoxTest)
#include "CompletingComboBoxTest.moc"
