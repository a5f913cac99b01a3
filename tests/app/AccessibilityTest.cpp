// SPDX-License-Identifier: MIT
// Screen-reader and keyboard-only use of the parameter dialog: what an
// assistive technology reads of each control (its role, its name, its value),
// what it is told as Tab moves the focus through the dialog, and Space on a
// focused button. The menu's access keys and the tab order itself are tested
// with the windows (Unit1Test, Unit2Test).

#include "Unit2.h"

#include "CompletingComboBox.h"
#include "Forms.h"
#include "Modal.h"

#include <QAccessible>
#include <QPushButton>
#include <QtTest>

#include <array>
#include <optional>

namespace {

using Indices = std::array<int, 4>; // A, B, dm, hm; -1 for no selection

} // namespace

Q_DECLARE_METATYPE(Indices)

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void init() { forms.emplace(); }
    void cleanup() { forms.reset(); }

    void lists_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("itemText");
        // clang-format off
        QTest::newRow("A") << "A" << "A" << 6 << "3";
        QTest::newRow("B") << "B" << "B" << 0 << "-3";
        QTest::newRow("dm") << "dm" << "Dolni mez" << 2 << "-Pi";
        QTest::newRow("hm") << "hm" << "Horni mez" << 1 << "2*PI";
        // clang-format on
    }

    void listsCarryTheirNames_data() { lists_data(); }
    void listsCarryTheirNames()
    {
        QFETCH(QString, list);
        QFETCH(QString, name);
        QFETCH(int, item);
        QFETCH(QString, itemText);
        auto* combo = Form2->findChild<CompletingComboBox*>(list);
        QVERIFY(combo);
        QCOMPARE(combo->accessibleName(), name);
        QAccessibleInterface* object = QAccessible::queryAccessibleInterface(combo);
        QVERIFY(object);
        QCOMPARE(object->role(), QAccessible::ComboBox);
        // The value is what the list shows: its resource text, then the item.
        QCOMPARE(object->text(QAccessible::Value), combo->currentText());
        combo->setCurrentIndex(item);
        QCOMPARE(object->text(QAccessible::Value), itemText);
    }

    void nameStaysOnceAnItemIsChosen_data() { lists_data(); }
    void nameStaysOnceAnItemIsChosen()
    {
        QFETCH(QString, list);
        QFETCH(QString, name);
        QFETCH(int, item);
        auto* combo = Form2->findChild<CompletingComboBox*>(list);
        QVERIFY(combo);
        combo->setCurrentIndex(item);
        QAccessibleInterface* object = QAccessible::queryAccessibleInterface(combo);
        QVERIFY(object);
        QCOMPARE(object->text(QAccessible::Name), name);
    }

    void buttonsAreNamedByTheirCaptions_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        // clang-format off
        QTest::newRow("Ok") << "Button1" << "Ok";
        QTest::newRow("Cancel") << "Button2" << "Cancel";
        // clang-format on
    }
    void buttonsAreNamedByTheirCaptions()
    {
        QFETCH(QString, button);
        QFETCH(QString, name);
        QAccessibleInterface* object = QAccessible::queryAccessibleInterface(Form2->findChild<QPushButton*>(button));
        QVERIFY(object);
        QCOMPARE(object->role(), QAccessible::Button);
        QCOMPARE(object->text(QAccessible::Name), name);
    }

    void tabFocusesTheNamedControls()
    {
        // What an assistive technology announces on a change of focus is the
        // focused widget: for a list that must be the named combo box, not
        // the text field inside it, which has no name.
        QStringList focused;
        whenModal<TForm2>([&](TForm2* shown) {
            for (int i = 0; i < 6; ++i) {
                QWidget* widget = QApplication::focusWidget();
                QAccessibleInterface* object = QAccessible::queryAccessibleInterface(widget);
                focused.append(QStringLiteral("%1 %2%3")
                                   .arg(widget->accessibleName().isEmpty() ? QString(widget->metaObject()->className()) : widget->accessibleName())
                                   .arg(int(object->role()))
                                   .arg(object->state().focused ? QString() : QStringLiteral(" (not focused)")));
                QTest::keyClick(widget, Qt::Key_Tab);
            }
            shown->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
        });
        Form2->ShowModal();
        // The first showing starts on A.
        const int combo = int(QAccessible::ComboBox);
        const int button = int(QAccessible::Button);
        const QStringList expected = { QStringLiteral("A %1").arg(combo), QStringLiteral("B %1").arg(combo),
            QStringLiteral("Dolni mez %1").arg(combo), QStringLiteral("Horni mez %1").arg(combo),
            QStringLiteral("QPushButton %1").arg(button), QStringLiteral("QPushButton %1").arg(button) };
        QCOMPARE(focused, expected);
    }

    void spaceOnAFocusedButtonPressesIt_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<Indices>("chosen");
        QTest::addColumn<bool>("staysOpen");
        QTest::addColumn<int>("result"); // of ShowModal; one that stayed open is cancelled after
        QTest::newRow("Ok, all chosen") << "Button1" << Indices { 6, 4, 0, 2 } << false << mrOk;
        QTest::newRow("Ok, hm missing") << "Button1" << Indices { 6, 4, 0, -1 } << true << mrCancel;
        QTest::newRow("Cancel, all chosen") << "Button2" << Indices { 6, 4, 0, 2 } << false << mrCancel;
        QTest::newRow("Cancel, none chosen") << "Button2" << Indices { -1, -1, -1, -1 } << false << mrCancel;
    }
    void spaceOnAFocusedButtonPressesIt()
    {
        QFETCH(QString, button);
        QFETCH(Indices, chosen);
        QFETCH(bool, staysOpen);
        QFETCH(int, result);
        const std::vector<CompletingComboBox*> lists = listsOf(Form2);
        for (std::size_t i = 0; i < lists.size(); ++i)
            lists[i]->setCurrentIndex(chosen[i]);

        bool openAfterSpace = false;
        whenModal<TForm2>([&](TForm2* shown) {
            auto* pressed = shown->findChild<QPushButton*>(button);
            pressed->setFocus(Qt::TabFocusReason);
            QTest::keyClick(pressed, Qt::Key_Space);
            settle();
            openAfterSpace = shown->isVisible();
            if (openAfterSpace)
                shown->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
        });
        QCOMPARE(Form2->ShowModal(), result);
        QCOMPARE(openAfterSpace, staysOpen);
    }

private:
    std::optional<Forms> forms;
};

QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
