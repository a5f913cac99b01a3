// SPDX-License-Identifier: MIT
// The modal-result protocol of the forms: ShowModal(), ModalResult(), the
// buttons' modal results, the close box, and the keys of a form.

#include "ModalForm.h"
#include "Modal.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

// A form with a list, an Ok button (modal result 1) whose click handler can
// refuse, and a Cancel button (modal result 2).
class TestForm : public ModalForm {
    Q_OBJECT

public:
    // The list is created first because Qt's default tab order follows creation, and the first
    // showing is expected to focus it.
    TestForm()
    {
        list = new QComboBox(this);
        ok = new QPushButton(QStringLiteral("Ok"), this);
        ok->setProperty("modalResult", mrOk);
        ok->move(0, 30);
        cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setProperty("modalResult", mrCancel);
        cancel->move(0, 60);
        plain = new QPushButton(QStringLiteral("Plain"), this);
        plain->move(0, 90);
        // Called after the modalResult properties are set and before the handlers are connected.
        // Qt runs a signal's slots in connection order, and the Ok handler expects to find its
        // button's result already in ModalResult().
        bindModalResults();
        connect(ok, &QPushButton::clicked, this, [this] {
            resultSeenByHandler = ModalResult();
            // Putting mrNone back withdraws the result the click has just set, so the form stays
            // open.
            if (refuse)
                SetModalResult(mrNone);
        });
        connect(plain, &QPushButton::clicked, this, [this] { ++plainClicks; });
    }

    QComboBox* list;
    QPushButton* ok;
    QPushButton* cancel;
    QPushButton* plain;
    bool refuse = false;
    // -1 is no modal result used here, so it means that the Ok handler has not run.
    int resultSeenByHandler = -1;
    int plainClicks = 0;
};

// The buttons drawn as the default, by their texts, or "none".
QString defaultLook(const TestForm* form)
{
    QStringList looks;
    for (const QPushButton* button : { form->ok, form->cancel, form->plain }) {
        if (button->isDefault())
            looks << button->text();
    }
    return looks.isEmpty() ? QStringLiteral("none") : looks.join(u',');
}

} // namespace

class ModalFormTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around every data row as well, so focus, counters and
    // refuse never carry over from one run to the next.
    void init() { form = new TestForm; }
    void cleanup() { delete form; }

    // The results by value: mrOk is 1 and mrCancel 2.
    void buttonResultIsReturned_data()
    {
        QTest::addColumn<bool>("okButton");
        QTest::addColumn<int>("expected");
        QTest::newRow("Ok") << true << 1;
        QTest::newRow("Cancel") << false << 2;
    }
    void buttonResultIsReturned()
    {
        QFETCH(bool, okButton);
        QFETCH(int, expected);
        whenModal<TestForm>([&](TestForm* shown) { QTest::mouseClick(okButton ? shown->ok : shown->cancel, Qt::LeftButton); });
        QCOMPARE(form->ShowModal(), expected);
        QCOMPARE(form->ModalResult(), expected);
        QVERIFY(form->isHidden());
    }

    void buttonSetsResultBeforeItsHandler()
    {
        whenModal<TestForm>([](TestForm* shown) { shown->ok->click(); });
        QCOMPARE(form->ShowModal(), mrOk);
        QCOMPARE(form->resultSeenByHandler, mrOk);
    }

    void handlerThatClearsTheResultKeepsTheFormOpen()
    {
        form->refuse = true;
        bool openAfterOk = false;
        whenModal<TestForm>([&](TestForm* shown) {
            shown->ok->click();
            settle();
            // The click set 1 and the handler put 0 back, so the form must still be visible here.
            // The Cancel click that follows then gives the 2 that ShowModal() returns.
            openAfterOk = shown->isVisible() && shown->ModalResult() == mrNone;
            shown->cancel->click();
        });
        QCOMPARE(form->ShowModal(), mrCancel);
        QVERIFY(openAfterOk);
    }

    void showModalClearsTheResultFirst()
    {
        // A stale result from before the showing: if ShowModal() kept it, resultWhileShown would
        // be 2 instead of 0.
        form->SetModalResult(mrCancel);
        int resultWhileShown = -1;
        whenModal<TestForm>([&](TestForm* shown) {
            settle();
            resultWhileShown = shown->ModalResult();
            shown->ok->click();
        });
        QCOMPARE(form->ShowModal(), mrOk);
        QCOMPARE(resultWhileShown, 0); // mrNone, by value
    }

    void resultSetInCodeCloses()
    {
        // No button here carries 7, so the value can only have come from this call.
        whenModal<TestForm>([](TestForm* shown) { shown->SetModalResult(7); });
        QCOMPARE(form->ShowModal(), 7);
    }

    // Only a modal showing ends by its result.
    void resultSetWhileShownWithoutShowModalDoesNotClose()
    {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->ok->click();
        form->SetModalResult(mrCancel);
        settle();
        QVERIFY(form->isVisible());
        QCOMPARE(form->ModalResult(), mrCancel);
        form->hide();
    }

    void closeBoxGivesCancelAndOnlyHides()
    {
        // A QPointer turns null when its object is destroyed, so this notices a close that deletes
        // the form instead of hiding it.
        QPointer<TestForm> alive(form);
        whenModal<TestForm>([](TestForm* shown) { shown->close(); });
        QCOMPARE(form->ShowModal(), mrCancel);
        settle();
        QVERIFY(alive);
        QVERIFY(form->isHidden());
        // And it can be shown again.
        whenModal<TestForm>([](TestForm* shown) { shown->ok->click(); });
        QCOMPARE(form->ShowModal(), mrOk);
    }

    void escapeDoesNothing()
    {
        bool openAfterEscape = false;
        whenModal<TestForm>([&](TestForm* shown) {
            shown->list->setFocus();
            // The key goes to the focused list and then to the form itself, so neither way may
            // lead to a cancel.
            QTest::keyClick(shown->list, Qt::Key_Escape);
            QTest::keyClick(shown, Qt::Key_Escape);
            settle();
            openAfterEscape = shown->isVisible() && shown->ModalResult() == mrNone;
            shown->ok->click();
        });
        // Ok closes the form on purpose: had Escape cancelled it, the result would be mrCancel.
        QCOMPARE(form->ShowModal(), mrOk);
        QVERIFY(openAfterEscape);
    }

    void enterOutsideAButtonDoesNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void enterOutsideAButtonDoesNothing()
    {
        QFETCH(int, key);
        bool openAfterEnter = false;
        whenModal<TestForm>([&](TestForm* shown) {
            // A button that had the focus before must not stay the default.
            shown->ok->setFocus();
            shown->list->setFocus();
            QTest::keyClick(shown->list, Qt::Key(key));
            settle();
            openAfterEnter = shown->isVisible() && shown->ModalResult() == mrNone;
            shown->cancel->click();
        });
        QCOMPARE(form->ShowModal(), mrCancel);
        QVERIFY(openAfterEnter);
        // Still -1: Enter did not reach the Ok button, although it had the focus just before the
        // list.
        QCOMPARE(form->resultSeenByHandler, -1);
    }

    void enterOnAFocusedButtonClicksIt_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("okButton");
        QTest::addColumn<int>("expected");
        QTest::newRow("Return on Ok") << int(Qt::Key_Return) << true << 1;
        QTest::newRow("Enter on Cancel") << int(Qt::Key_Enter) << false << 2;
        QTest::newRow("Space on Cancel") << int(Qt::Key_Space) << false << 2;
    }
    void enterOnAFocusedButtonClicksIt()
    {
        QFETCH(int, key);
        QFETCH(bool, okButton);
        QFETCH(int, expected);
        whenModal<TestForm>([&](TestForm* shown) {
            QPushButton* button = okButton ? shown->ok : shown->cancel;
            button->setFocus();
            // The body clicks nothing after this, so the key press alone has to close the form
            // with the button's result.
            QTest::keyClick(button, Qt::Key(key));
        });
        QCOMPARE(form->ShowModal(), expected);
    }

    void enterOnAButtonWithoutResultOnlyClicksIt()
    {
        int clicksWhileOpen = 0;
        whenModal<TestForm>([&](TestForm* shown) {
            shown->plain->setFocus();
            QTest::keyClick(shown->plain, Qt::Key_Return);
            settle();
            // The count is taken only while the form is open. It stays 0 if Return closed the
            // form, so 1 proves both the click and that the form stayed.
            if (shown->isVisible())
                clicksWhileOpen = shown->plainClicks;
            shown->cancel->click();
        });
        QCOMPARE(form->ShowModal(), mrCancel);
        QCOMPARE(clicksWhileOpen, 1);
    }

    // The focused button is drawn as the default while another window is
    // on top too, and keeps that look once the form has closed, so that the
    // next showing starts as the last one ended.
    void theFocusedButtonKeepsTheDefaultLookWhileInactive()
    {
        QStringList steps;
        whenModal<TestForm>([&](TestForm* shown) {
            shown->cancel->setFocus(Qt::TabFocusReason);
            steps << QStringLiteral("Cancel focused: ") + defaultLook(shown);
            {
                QWidget other(shown, Qt::Window);
                other.show();
                other.activateWindow();
                const bool behind = QTest::qWaitFor([&] { return other.isActiveWindow(); });
                steps << QStringLiteral("behind another window: ") + (behind ? defaultLook(shown) : "not behind");
            }
            shown->activateWindow();
            const bool active = QTest::qWaitFor([&] { return shown->isActiveWindow(); });
            steps << QStringLiteral("active again: ") + (active ? defaultLook(shown) : "not active");
            QTest::keyClick(shown->cancel, Qt::Key_Return);
        });
        QCOMPARE(form->ShowModal(), mrCancel);
        steps << QStringLiteral("closed: ") + defaultLook(form);
        QCOMPARE(steps,
            (QStringList { "Cancel focused: Cancel", "behind another window: Cancel", "active again: Cancel",
                "closed: Cancel" }));
    }

    void firstShowingFocusesTheFirstControlInTabOrder()
    {
        QWidget* focused = nullptr;
        whenModal<TestForm>([&](TestForm* shown) {
            focused = shown->focusWidget();
            // click() does not move the focus, so Cancel still has it when Ok closes the form. The
            // second showing must find it there and not back on the list.
            shown->cancel->setFocus();
            shown->ok->click();
        });
        form->ShowModal();
        QCOMPARE(focused, form->list);

        // Later showings keep the focus where it was.
        whenModal<TestForm>([&](TestForm* shown) {
            focused = shown->focusWidget();
            shown->cancel->click();
        });
        form->ShowModal();
        QCOMPARE(focused, form->cancel);
    }

private:
    // Owned by the test: made in init() and deleted in cleanup().
    TestForm* form = nullptr;
};

QTEST_MAIN(ModalFormTest)
#include "ModalFormTest.moc"
