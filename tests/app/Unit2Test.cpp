// SPDX-License-Identifier: MIT
// The graph parameter dialog TForm2: its resource (layout, captions, fonts,
// tab order, list items), Ok refused until all four lists have a selection,
// Cancel and the close box, selections kept between showings, its keys, the
// first focus, and the values it hands out.

#include "Unit2.h"

#include "Bits.h"
#include "CompletingComboBox.h"
#include "Forms.h"
#include "plot/GraphParams.h"
#include "KnownValues.h"
#include "Modal.h"

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWheelEvent>
#include <QtTest>

#include <algorithm>
#include <array>
#include <optional>
#include <cstdint>
#include <iterator>

namespace {

using sg::testing::bitsOf;

// Takes the base class, so it reads any combo box; an empty list gives an empty result.
QStringList itemsOf(const QComboBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items.append(list->itemText(i));
    return items;
}

using Indices = std::array<int, 4>; // A, B, dm, hm; -1 for no selection

} // namespace

// Lets Indices be stored in a QVariant, which the columns of test data and QFETCH need. The macro
// has to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(Indices)

class Unit2Test : public QObject, private FormWidgets {
    Q_OBJECT

private slots:
    void init()
    {
        forms.emplace();
        // The control pointers are looked up again after each emplace(), so that they belong to
        // the new Form2.
        findWidgets();
        QVERIFY(A && B && dm && hm && Button1 && Button2);
    }
    void cleanup() { forms.reset(); }

    void windowIsCreatedHidden()
    {
        QVERIFY(Form2->isHidden());
        QCOMPARE(Form2->windowTitle(), QStringLiteral("Form2"));
        QCOMPARE(Form2->objectName(), QStringLiteral("Form2"));
        QCOMPARE(Form2->size(), QSize(275, 65));
        QVERIFY(Form2->minimumSize() != Form2->maximumSize()); // resizable
    }

    void controlsInDeclarationOrder()
    {
        QStringList names;
        // Only direct children, so that the line edits inside the lists are left out. Qt keeps
        // children in the order they were added, which is what this test fixes; the tab order has
        // a test of its own.
        for (QWidget* child : Form2->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            names.append(child->objectName());
        QCOMPARE(names, (QStringList { "A", "Label1", "B", "Label2", "dm", "hm", "Button1", "Button2" }));
    }

    void geometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect");
        // The row name is also the object name by which geometry() finds the control.
        for (const sg::known::Place& place : sg::known::kDialogControlPlaces)
            QTest::newRow(place.name) << QString::fromLatin1(place.name)
                                      << QRect(place.left, place.top, place.width, place.height);
    }
    void geometry()
    {
        QFETCH(QString, name);
        QFETCH(QRect, rect);
        QWidget* control = Form2->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), rect);
        // Placed, not laid out: showing and resizing the dialog moves nothing.
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        // Larger than the dialog's 275 x 65, so a layout manager, had there been one, would have
        // something to spread the controls over.
        Form2->resize(400, 200);
        // Lets the events of the resize be handled before the place is compared again.
        settle();
        QCOMPARE(control->geometry(), rect);
        Form2->hide();
    }

    void labelsSizeThemselvesToTheirText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("topLeft");
        // Only the left and top are taken from the table; width and height depend on the font and
        // are checked against the label itself.
        for (const sg::known::Place& place : sg::known::kDialogLabelPlaces)
            QTest::newRow(place.name) << QString::fromLatin1(place.name) << QPoint(place.left, place.top);
    }
    void labelsSizeThemselvesToTheirText()
    {
        QFETCH(QString, name);
        QFETCH(QPoint, topLeft);
        auto* label = Form2->findChild<QLabel*>(name);
        QVERIFY(label);
        QCOMPARE(label->pos(), topLeft);
        // The label has exactly the size it asks for. The width of the text is then measured
        // separately, so a hint that was too small would not pass unnoticed.
        QCOMPARE(label->size(), label->sizeHint());
        const QFontMetrics metrics(label->font());
        QVERIFY(label->width() >= metrics.horizontalAdvance(label->text()));
    }

    void captionsAndFonts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("pixelSize");
        // clang-format off
        QTest::newRow("Form2") << "Form2" << "Form2" << 11;
        QTest::newRow("Label1") << "Label1" << "*sin(" << 16;
        QTest::newRow("Label2") << "Label2" << "*X)" << 16;
        QTest::newRow("A") << "A" << "A" << 11;
        QTest::newRow("dm") << "dm" << "Dolni mez" << 11;
        QTest::newRow("Button1") << "Button1" << "Ok" << 11;
        QTest::newRow("Button2") << "Button2" << "Cancel" << 11;
        // clang-format on
    }
    void captionsAndFonts()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(int, pixelSize);
        // findChild() searches below Form2 and does not find the form itself, so its row needs a
        // case of its own.
        QWidget* widget = name == QLatin1String("Form2") ? Form2 : Form2->findChild<QWidget*>(name);
        QVERIFY(widget);
        // The widget may not have been shown yet; polishing makes sure that style and inherited
        // font are applied before they are read.
        widget->ensurePolished();
        QString shown;
        // Each kind of widget keeps its caption elsewhere. For a list it is the text in the field,
        // which is there although no item is selected; the window title is left for the form.
        if (auto* label = qobject_cast<QLabel*>(widget))
            shown = label->text();
        else if (auto* button = qobject_cast<QPushButton*>(widget))
            shown = button->text();
        else if (auto* list = qobject_cast<QComboBox*>(widget))
            shown = list->currentText();
        else
            shown = widget->windowTitle();
        QCOMPARE(shown, caption);
        QCOMPARE(widget->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(QFontInfo(widget->font()).pixelSize(), pixelSize); // at 96 dpi
    }

    void listTextsFitTheirFields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("texts"); // the resource text, then the items
        QTest::newRow("A") << "A" << (QStringList { "A" } + toQt(sg::factorItems()));
        QTest::newRow("B") << "B" << (QStringList { "B" } + toQt(sg::factorItems()));
        QTest::newRow("dm") << "dm" << (QStringList { "Dolni mez" } + toQt(sg::lowerLimitItems()));
        QTest::newRow("hm") << "hm" << (QStringList { "Horni mez" } + toQt(sg::upperLimitItems()));
    }
    void listTextsFitTheirFields()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, texts);
        auto* list = Form2->findChild<CompletingComboBox*>(name);
        QVERIFY(list);
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        QLineEdit* field = list->lineEdit();
        // A line edit draws its text 2 pixels in from each side of its field
        // and keeps a pixel for the cursor after it.
        const QFontMetrics metrics(field->font());
        const int room = field->contentsRect().width() - 2 * 2 - 1;
        for (const QString& text : texts) {
            QVERIFY2(metrics.horizontalAdvance(text) <= room,
                qPrintable(QStringLiteral("\"%1\" is %2 pixels wide, the field has room for %3")
                               .arg(text)
                               .arg(metrics.horizontalAdvance(text))
                               .arg(room)));
        }
        // The face the package depends on stands in for the design's font.
        QCOMPARE(QFontInfo(field->font()).family(), QStringLiteral("DejaVu Sans Condensed"));
        Form2->hide();
    }

    void listsStartWithTheirResourceText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        // clang-format off
        QTest::newRow("A") << "A" << "A" << toQt(sg::factorItems());
        QTest::newRow("B") << "B" << "B" << toQt(sg::factorItems());
        QTest::newRow("dm") << "dm" << "Dolni mez" << toQt(sg::lowerLimitItems());
        QTest::newRow("hm") << "hm" << "Horni mez" << toQt(sg::upperLimitItems());
        // clang-format on
    }
    void listsStartWithTheirResourceText()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        auto* list = Form2->findChild<CompletingComboBox*>(name);
        QVERIFY(list);
        QCOMPARE(itemsOf(list), items);
        // The text shown is not a selection: the index stays -1, which is what makes Ok refuse a
        // dialog nobody has filled in.
        QCOMPARE(list->currentIndex(), -1);
        QCOMPARE(list->lineEdit()->text(), text);
        QVERIFY(list->isEditable());
        // With NoInsert, pressing Enter on typed text does not add it to the list as a new item.
        QCOMPARE(list->insertPolicy(), QComboBox::NoInsert);
        QCOMPARE(list->maxVisibleItems(), 8);
    }

    void tabOrder()
    {
        Form2->show();
        Form2->activateWindow();
        // Keyboard focus is given to widgets of the active window, so the Tab keys have to wait
        // for it.
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        A->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(controlOf(QApplication::focusWidget(), Form2), A);
        // The start counts as the first name. Six Tabs follow, one for each of the four lists and
        // two buttons, so the sixth comes back to the start and the list has seven names.
        QStringList order { A->objectName() };
        for (int i = 0; i < 6; ++i) {
            // Each key goes to whatever has the focus at that moment, so a wrong stop changes the
            // steps after it as well.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order.append(controlOf(QApplication::focusWidget(), Form2)->objectName());
        }
        QStringList expected;
        for (const char* name : sg::known::kDialogTabOrder)
            expected.append(QLatin1String(name));
        expected.append(expected.first()); // round to A again
        QCOMPARE(order, expected);
        Form2->hide();
    }

    void okIsRefusedUntilAllFourAreChosen_data()
    {
        QTest::addColumn<Indices>("chosen");
        // Besides the empty case, each row leaves out exactly one list, so a check that forgets
        // one of the four is caught by its row.
        QTest::newRow("none") << Indices { -1, -1, -1, -1 };
        QTest::newRow("A missing") << Indices { -1, 4, 0, 2 };
        QTest::newRow("B missing") << Indices { 6, -1, 0, 2 };
        QTest::newRow("dm missing") << Indices { 6, 4, -1, 2 };
        QTest::newRow("hm missing") << Indices { 6, 4, 0, -1 };
    }
    void okIsRefusedUntilAllFourAreChosen()
    {
        QFETCH(Indices, chosen);
        choose(chosen);
        bool openAfterOk = false;
        // ShowModal() does not return while the dialog is open, so the clicks are armed beforehand
        // and run inside it.
        whenModal<TForm2>([&](TForm2* shown) {
            QTest::mouseClick(Button1, Qt::LeftButton);
            // Gives a close that Ok might have started time to take effect; looking at once could
            // miss it.
            settle();
            // Noted here and verified after ShowModal(): a failing check inside the lambda would
            // leave it before Cancel is pressed, and the dialog would stay open.
            openAfterOk = shown->isVisible() && shown->ModalResult() == mrNone;
            // Ends the showing after the refused Ok, which is why the result below is mrCancel.
            QTest::mouseClick(Button2, Qt::LeftButton);
        });
        QCOMPARE(Form2->ShowModal(), mrCancel);
        QVERIFY(openAfterOk);
        // The refusal must neither clear nor complete what was chosen.
        QCOMPARE(selection(), chosen);
    }

    void okClosesWhenAllFourAreChosen()
    {
        choose({ 6, 4, 0, 2 });
        whenModal<TForm2>([&](TForm2*) { QTest::mouseClick(Button1, Qt::LeftButton); });
        QCOMPARE(Form2->ShowModal(), mrOk);
        QVERIFY(Form2->isHidden());
        // A factor is its index less 3: index 6 gives 3 and index 4 gives 1.
        QCOMPARE(Form2->GetA(), 3);
        QCOMPARE(Form2->GetB(), 1);
        // Limits are compared by their bits, so a difference in the last place of the double
        // counts too.
        QCOMPARE(bitsOf(Form2->GetLowerLimit()), sg::known::kLowerLimitBits[0]);
        QCOMPARE(bitsOf(Form2->GetUpperLimit()), sg::known::kUpperLimitBits[2]);
    }

    void cancelAndCloseBoxGiveTwo_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::addColumn<Indices>("chosen");
        // The rows cover empty, full and partly filled dialogs, because neither way out may depend
        // on the selections.
        QTest::newRow("Cancel, nothing chosen") << false << Indices { -1, -1, -1, -1 };
        QTest::newRow("Cancel, all chosen") << false << Indices { 0, 1, 2, 0 };
        QTest::newRow("close box, nothing chosen") << true << Indices { -1, -1, -1, -1 };
        QTest::newRow("close box, some chosen") << true << Indices { 3, -1, 3, -1 };
    }
    void cancelAndCloseBoxGiveTwo()
    {
        QFETCH(bool, closeBox);
        QFETCH(Indices, chosen);
        choose(chosen);
        whenModal<TForm2>([&](TForm2* shown) {
            // Both ways run through one body, so the close box has to give the same result as the
            // button and also leave the dialog hidden.
            if (closeBox)
                shown->close();
            else
                QTest::mouseClick(Button2, Qt::LeftButton);
        });
        QCOMPARE(Form2->ShowModal(), mrCancel);
        QVERIFY(Form2->isHidden());
        // Cancelling does not put the lists back: an Indices of 3, -1, 3, -1 is still there
        // afterwards.
        QCOMPARE(selection(), chosen);
    }

    void selectionsTypedInSurviveTheNextShowing()
    {
        // The first showing starts on A; the values are typed with real keys.
        whenModal<TForm2>([](TForm2*) {
            // The keys go to the focused widget without naming a list, so the test also depends on
            // the first focus and the tab order. "3" selects index 6 and, after a Tab, "1" selects
            // index 4.
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // Only the beginning of the item is typed; the field completes it to "-3*pi" and
            // selects index 0, as the checks after the showing confirm.
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("-3"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // on Ok
        });
        QCOMPARE(Form2->ShowModal(), mrOk);
        QCOMPARE(selection(), (Indices { 6, 4, 0, 2 }));
        QCOMPARE(dm->currentText(), QStringLiteral("-3*pi"));

        // Shown again, Ok closes at once with the same values.
        whenModal<TForm2>([&](TForm2*) { QTest::mouseClick(Button1, Qt::LeftButton); });
        QCOMPARE(Form2->ShowModal(), mrOk);
        QCOMPARE(Form2->GetA(), 3);
        QCOMPARE(Form2->GetB(), 1);
        QCOMPARE(Form2->GetLowerLimit(), sg::lowerLimitAt(0));
        QCOMPARE(Form2->GetUpperLimit(), sg::upperLimitAt(2));
    }

    void backspaceTakesTheSelectionBack()
    {
        choose({ 6, 4, 0, 2 });
        bool openAfterOk = false;
        whenModal<TForm2>([&](TForm2* shown) {
            hm->setFocus(Qt::TabFocusReason);
            // Focus gained by Tab selects the whole text, and Backspace would then empty the
            // field. Moving to the end without marking makes it take a single character.
            hm->lineEdit()->end(false);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
            QTest::mouseClick(Button1, Qt::LeftButton);
            settle();
            // Ok was pressed with three selections left, so the dialog has to be open still.
            openAfterOk = shown->isVisible();
            QTest::mouseClick(Button2, Qt::LeftButton);
        });
        QCOMPARE(Form2->ShowModal(), mrCancel);
        QVERIFY(openAfterOk);
        // One character less and the text no longer names an item: the index falls back to -1
        // while the shortened text stays in the field.
        QCOMPARE(hm->currentIndex(), -1);
        QCOMPARE(hm->currentText(), QStringLiteral("3*P"));
    }

    void firstShowingFocusesA()
    {
        QWidget* focused = nullptr;
        whenModal<TForm2>([&](TForm2* shown) {
            // Asks the dialog for its focus widget instead of the application, which answers even
            // if the window system has not made the window active.
            focused = controlOf(shown->focusWidget(), Form2);
            QTest::mouseClick(Button2, Qt::LeftButton);
        });
        Form2->ShowModal();
        QCOMPARE(focused, A);
    }

    void escapeDoesNothing()
    {
        // Starts as false, so the test also fails if the callback is never run.
        bool openAfterEscape = false;
        whenModal<TForm2>([&](TForm2* shown) {
            // A plain QDialog rejects itself on Escape; this dialog must not.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            settle();
            openAfterEscape = shown->isVisible();
            // Escape having done nothing, Cancel is what lets ShowModal() return.
            QTest::mouseClick(Button2, Qt::LeftButton);
        });
        QCOMPARE(Form2->ShowModal(), mrCancel);
        QVERIFY(openAfterEscape);
    }

    void enterInAListDoesNotClose()
    {
        choose({ 6, 4, 0, 2 });
        bool openAfterEnter = false;
        whenModal<TForm2>([&](TForm2* shown) {
            // Ok had the focus last, so it would be the default button.
            Button1->setFocus(Qt::TabFocusReason);
            hm->setFocus(Qt::TabFocusReason);
            // Return and the Enter of the keypad are different key codes in Qt, so both are
            // pressed.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
            settle();
            openAfterEnter = shown->isVisible();
            QTest::mouseClick(Button2, Qt::LeftButton);
        });
        QCOMPARE(Form2->ShowModal(), mrCancel);
        QVERIFY(openAfterEnter);
        // The count shows that Enter did not add the field's text to the list as another item.
        QCOMPARE(hm->count(), 3);
        QCOMPARE(selection(), (Indices { 6, 4, 0, 2 }));
    }

    void enterOnAFocusedButtonActs_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("expected");
        QTest::newRow("Ok") << "Button1" << mrOk;
        QTest::newRow("Cancel") << "Button2" << mrCancel;
    }
    void enterOnAFocusedButtonActs()
    {
        QFETCH(QString, button);
        QFETCH(int, expected);
        // Index 0 is a real selection, only -1 means none, so Ok is allowed to close here.
        choose({ 0, 0, 0, 0 });
        whenModal<TForm2>([&](TForm2* shown) {
            // The button is found by the name in the row and takes the focus before the key is
            // sent, since Enter acts on the focused button.
            shown->findChild<QPushButton*>(button)->setFocus(Qt::TabFocusReason);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        QCOMPARE(Form2->ShowModal(), expected);
    }

    void neitherButtonIsTheDefault()
    {
        bool okDefault = true;
        bool cancelDefault = true;
        QWidget* focused = nullptr;
        whenModal<TForm2>([&](TForm2* shown) {
            focused = controlOf(shown->focusWidget(), Form2);
            okDefault = Button1->isDefault();
            cancelDefault = Button2->isDefault();
            QTest::mouseClick(Button2, Qt::LeftButton);
        });
        Form2->ShowModal();
        QCOMPARE(focused, A);
        QVERIFY2(!okDefault, "Ok is the default button");
        QVERIFY2(!cancelDefault, "Cancel is the default button");
    }

    // The button that Enter presses, the focused one, is drawn as the
    // default; while a list has the focus none is.
    void theFocusedButtonLooksLikeTheDefault()
    {
        const auto pressTab = [] {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            return true;
        };
        // Each step is recorded as text and the whole sequence compared at the end. A failure
        // shows at which step the look went wrong, and the dialog is closed in any case.
        QStringList steps;
        whenModal<TForm2>([&](TForm2* shown) {
            steps << QStringLiteral("first showing: ") + defaultLook();
            tabTo(shown, Button1, pressTab);
            steps << QStringLiteral("Tab to Ok: ") + defaultLook();
            tabTo(shown, Button2, pressTab);
            steps << QStringLiteral("Tab to Cancel: ") + defaultLook();
            tabTo(shown, A, pressTab);
            steps << QStringLiteral("Tab round to A: ") + defaultLook();
            // The click is refused but still moves the focus to Ok, so the expected look changes
            // from none to Button1.
            QTest::mouseClick(Button1, Qt::LeftButton); // refused: nothing chosen
            settle();
            steps << QStringLiteral("Ok refused: ") + defaultLook();
            tabTo(shown, Button2, pressTab);
            // Leaves the dialog through Cancel while it has the focus; the second showing starts
            // from there.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        QCOMPARE(Form2->ShowModal(), mrCancel);
        // The focus is kept between showings, so Cancel is drawn as the default at once and Return
        // presses it without a Tab before.
        whenModal<TForm2>([&](TForm2*) {
            steps << QStringLiteral("shown again: ") + defaultLook();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        QCOMPARE(Form2->ShowModal(), mrCancel);
        QCOMPARE(steps,
            (QStringList { "first showing: none", "Tab to Ok: Button1", "Tab to Cancel: Button2",
                "Tab round to A: none", "Ok refused: Button1", "shown again: Button2" }));
    }

    void bordersAndIconsOfAMainWindow()
    {
        const Qt::WindowFlags flags = Form2->windowFlags();
        // Window types share bits, Qt::Dialog containing that of Qt::Window, so the masked value
        // is compared as a whole instead of testing one flag.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
        // Each hint is tested on its own and the message names it in hexadecimal, so a failure
        // tells which one is absent.
        for (const Qt::WindowType hint : { Qt::WindowTitleHint, Qt::WindowSystemMenuHint,
                 Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint })
            QVERIFY2(flags.testFlag(hint), qPrintable(QStringLiteral("hint 0x%1 missing").arg(int(hint), 0, 16)));
        QVERIFY(!flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(Form2->minimumSize() != Form2->maximumSize());
    }

    void placedByTheSystemNotTheProgram()
    {
        // Qt's dialogs centre themselves when shown; this one stays where
        // the system put it (on a screen with no window manager, where it
        // was made).
        const QPoint before = Form2->pos();
        QPoint shownAt;
        whenModal<TForm2>([&](TForm2* shown) {
            // Read while the dialog is open, because centring would happen during the showing.
            shownAt = shown->pos();
            QTest::mouseClick(Button2, Qt::LeftButton);
        });
        Form2->ShowModal();
        QCOMPARE(shownAt, before);
        // Qt sets WA_Moved when a program gives a window a position. Left unset, it leaves the
        // placing to the window system.
        QVERIFY(!Form2->testAttribute(Qt::WA_Moved));
    }

    void wheelOverAnUnfocusedListChangesNothing()
    {
        // One of the lists under the wheel has a selection and two have none, so both states are
        // covered; the list that keeps the focus is not turned.
        A->setCurrentIndex(2);
        hm->setCurrentIndex(1);
        whenModal<TForm2>([&](TForm2* shown) {
            A->setFocus(Qt::TabFocusReason);
            // The focus has to be settled first, as the rule tested is about lists that do not
            // have it.
            QTRY_COMPARE(controlOf(QApplication::focusWidget(), Form2), A);
            // The casts give the braces one common element type, without which the loop could not
            // deduce it.
            for (QComboBox* list : { static_cast<QComboBox*>(B), static_cast<QComboBox*>(dm),
                     static_cast<QComboBox*>(hm) }) {
                // One notch in each direction: Qt counts eighths of a degree, and 120 of them are
                // the 15 degrees of a usual wheel step.
                for (const int delta : { -120, 120 }) {
                    const QPointF at = list->rect().center();
                    QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
                    // sendEvent() delivers the wheel directly to the list and returns when it is
                    // handled, wherever the real pointer is.
                    QApplication::sendEvent(list, &wheel);
                }
            }
            settle();
            // Turning the wheel over a list must not give it the focus either.
            QCOMPARE(controlOf(QApplication::focusWidget(), Form2), A);
            // The click is queued, so the callback returns first and the dialog's own loop then
            // closes it.
            QMetaObject::invokeMethod(Button2, "click", Qt::QueuedConnection);
            Q_UNUSED(shown);
        });
        Form2->ShowModal();
        QCOMPARE(selection(), (Indices { 2, -1, -1, 1 }));
        // The resource texts are still in place, so the wheel has not replaced them with an item.
        QCOMPARE(B->currentText(), QStringLiteral("B"));
        QCOMPARE(dm->currentText(), QStringLiteral("Dolni mez"));
    }

    void factorsWithoutSelectionAreMinusFour()
    {
        // The same rule as for a chosen item, index less 3, applied to the index -1 of a list
        // without selection.
        QCOMPARE(Form2->GetA(), -4);
        QCOMPARE(Form2->GetB(), -4);
        // Typed text that selects nothing is not read either.
        A->setEditText(QStringLiteral("2"));
        QCOMPARE(Form2->GetA(), -4);
    }

    void factorOfEachItem_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("value");
        // Seven items, from index 0 with -3 over index 3 with 0 to index 6 with 3.
        for (int i = 0; i < 7; ++i)
            QTest::addRow("item %d", i) << i << i - 3;
    }
    void factorOfEachItem()
    {
        QFETCH(int, index);
        QFETCH(int, value);
        A->setCurrentIndex(index);
        // The second list gets the mirrored index, so its factor is the negative: for index 5 the
        // first gives 2, the second, at index 1, gives -2. Except at index 3, where both are 0,
        // mixing up the lists would fail.
        B->setCurrentIndex(6 - index);
        QCOMPARE(Form2->GetA(), value);
        QCOMPARE(Form2->GetB(), -value);
    }

    // Every item of both lists has its value in the table of known values,
    // and the table no more: so the rows of limitOfEachItem cover them all.
    void eachLimitItemHasAKnownValue()
    {
        // Sizes are compared here because limitOfEachItem_data() stops at the shorter of the two
        // and would not notice a difference itself.
        QCOMPARE(sg::lowerLimitItems().size(), std::size(sg::known::kLowerLimitBits));
        QCOMPARE(sg::upperLimitItems().size(), std::size(sg::known::kUpperLimitBits));
    }

    void limitOfEachItem_data()
    {
        QTest::addColumn<bool>("lower");
        QTest::addColumn<int>("index");
        QTest::addColumn<quint64>("bits");
        // A row for each item of both lists that has a known value, named by
        // the item.
        const std::size_t lowerRows = std::min(sg::lowerLimitItems().size(), std::size(sg::known::kLowerLimitBits));
        // The smaller count keeps both the item and the table index in range when the two differ
        // in length.
        const std::size_t upperRows = std::min(sg::upperLimitItems().size(), std::size(sg::known::kUpperLimitBits));
        for (std::size_t i = 0; i < lowerRows; ++i)
            QTest::newRow(sg::lowerLimitItems()[i].c_str()) << true << int(i) << quint64(sg::known::kLowerLimitBits[i]);
        for (std::size_t i = 0; i < upperRows; ++i)
            QTest::newRow(sg::upperLimitItems()[i].c_str()) << false << int(i) << quint64(sg::known::kUpperLimitBits[i]);
    }
    void limitOfEachItem()
    {
        QFETCH(bool, lower);
        QFETCH(int, index);
        QFETCH(quint64, bits);
        // Only the list in question is set. Each limit is read from its own list and does not need
        // the others to have a selection.
        if (lower) {
            dm->setCurrentIndex(index);
            QCOMPARE(bitsOf(Form2->GetLowerLimit()), bits);
        } else {
            hm->setCurrentIndex(index);
            QCOMPARE(bitsOf(Form2->GetUpperLimit()), bits);
        }
    }

private:
    // Sets the lists in the order of Indices; -1 takes a selection away. It works on the hidden
    // dialog, so the tests call it before ShowModal().
    void choose(const Indices& indices)
    {
        A->setCurrentIndex(indices[0]);
        B->setCurrentIndex(indices[1]);
        dm->setCurrentIndex(indices[2]);
        hm->setCurrentIndex(indices[3]);
    }
    // The buttons drawn as the default, and which has the focus if not that.
    QString defaultLook() const
    {
        QStringList looks;
        // Both buttons are asked, so two defaults at once would be reported as "Button1,Button2"
        // and not hidden by the first.
        for (const QPushButton* button : { Button1, Button2 }) {
            if (button->isDefault())
                looks << button->objectName();
        }
        QString look = looks.isEmpty() ? QStringLiteral("none") : looks.join(u',');
        const QWidget* focused = controlOf(QApplication::focusWidget(), Form2);
        // Adds a note only when a focused button is not the one drawn: focus on Ok with no default
        // gives "none (focus on Button1)". With a list or nothing focused the cast gives null and
        // the text stays as it is.
        if (qobject_cast<const QPushButton*>(focused) && look != focused->objectName())
            look += QStringLiteral(" (focus on %1)").arg(focused->objectName());
        return look;
    }
    // The counterpart of choose(): the same order, with -1 for a list without selection, so the
    // two can be compared directly.
    Indices selection() const
    {
        return { A->currentIndex(), B->currentIndex(), dm->currentIndex(), hm->currentIndex() };
    }

    // Built in init() and dropped in cleanup(), so selections and focus kept between showings do
    // not reach the next test.
    std::optional<Forms> forms;
};

QTEST_MAIN(Unit2Test)
#include "Unit2Test.moc"
