// SPDX-License-Identifier: MIT
// The default error handler: the guard around handlers, the message box's
// text, caption, icon and button, and that the program goes on afterwards.

#include "ErrorBox.h"
#include "Modal.h"

#include "Error.h"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <stdexcept>

namespace {

// Runs handlers that throw behind guarded() and checks the message box that reports the error. A
// QAction is connected to a guarded Thrower method, and answerBox() is armed before trigger(),
// because the box runs its own event loop inside that call. From within the loop the box's
// contents are copied into a SeenBox and OK is pressed. Once trigger() has returned, the test
// compares that record and the Thrower's counters with what it expects.
class Thrower : public QObject {
    Q_OBJECT

public:
    void run()
    {
        ++runs;
        // An empty message means no error. Counting runs before the throw and completed after it
        // shows where a run ended: 1 and 0 after an error.
        if (!message.isEmpty())
            throw sg::Error(message.toStdString());
        ++completed;
    }
    void runStd()
    {
        ++runs;
        throw std::runtime_error("plain failure");
    }

    QString message;
    int runs = 0;
    int completed = 0;
};

struct SeenBox {
    bool shown = false;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
};

// Arms the answer to the box: records what it shows and presses OK.
void answerBox(SeenBox& seen)
{
    // seen is captured by reference, so it must outlive the answer to the box.
    whenModal<QMessageBox>([&seen](QMessageBox* box) {
        seen.shown = true;
        seen.text = box->text();
        seen.title = box->windowTitle();
        seen.icon = box->icon();
        // Every button is recorded, so a box with one button too many fails the comparison with
        // the single Ok.
        for (QAbstractButton* button : box->buttons())
            seen.buttons.append(box->standardButton(button));
        box->button(QMessageBox::Ok)->click();
    });
}

} // namespace

class ErrorBoxTest : public QObject {
    Q_OBJECT

private slots:
    void titleIsTheProgramFileName()
    {
        // The test program's file is ErrorBoxTest: every letter after the
        // first in lower case.
        QCOMPARE(applicationTitle(), QStringLiteral("Errorboxtest"));
    }

    void errorInAHandlerIsShown_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        // clang-format off
        QTest::newRow("full stop added") << "Floating point division by zero" << "Floating point division by zero.";
        QTest::newRow("full stop kept") << "Stream write error." << "Stream write error.";
        QTest::newRow("! kept") << "Stop!" << "Stop!";
        // clang-format on
        QTest::newRow("cannot create")
            << "Cannot create file \"/nowhere/graf.bmp\". No such file or directory"
            << "Cannot create file \"/nowhere/graf.bmp\". No such file or directory.";
    }
    void errorInAHandlerIsShown()
    {
        QFETCH(QString, message);
        QFETCH(QString, text);

        Thrower thrower;
        thrower.message = message;
        QAction action;
        connect(&action, &QAction::triggered, &thrower, guarded(&thrower, &Thrower::run));

        SeenBox seen;
        answerBox(seen);
        action.trigger();

        QVERIFY(seen.shown);
        QCOMPARE(seen.text, text);
        QCOMPARE(seen.title, QStringLiteral("Errorboxtest"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QList<QMessageBox::StandardButton> { QMessageBox::Ok });
        QCOMPARE(thrower.runs, 1);
        QCOMPARE(thrower.completed, 0);

        // The program goes on: the same handler runs again, now without error.
        thrower.message.clear();
        // No answer is armed this time, so run() has to finish without a box: runs goes to 2 and
        // completed to 1.
        action.trigger();
        QCOMPARE(thrower.runs, 2);
        QCOMPARE(thrower.completed, 1);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void otherExceptionsAreShownToo()
    {
        Thrower thrower;
        QAction action;
        connect(&action, &QAction::triggered, &thrower, guarded(&thrower, &Thrower::runStd));
        SeenBox seen;
        answerBox(seen);
        action.trigger();
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, QStringLiteral("plain failure."));
        QCOMPARE(seen.title, QStringLiteral("Errorboxtest"));
    }
};

QTEST_MAIN(ErrorBoxTest)
#include "ErrorBoxTest.moc"
