// SPDX-License-Identifier: MIT
// The main window TForm1: its resource (caption, client area below the menu
// bar, the picture area filling it, fonts), the surface prepared at creation,
// the menu with its access keys, resizing, and ending the program.

#include "Forms.h"
#include "KeyDriver.h"
#include "Modal.h"
#include "PictureControl.h"
#include "QtDifferences.h"

#include <QFontInfo>
#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QtTest>

#include <cstdint>
#include <optional>

class Unit1Test : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The forms are built anew for each test and not shown, so a test that needs a visible or
        // active window shows it itself.
        forms.emplace();
        Image1 = Form1->findChild<PictureControl*>(QStringLiteral("Image1"));
        MainMenu1 = Form1->findChild<QMenuBar*>(QStringLiteral("MainMenu1"));
        Graf1 = Form1->findChild<QMenu*>(QStringLiteral("Graf1"));
        QVERIFY(Image1 && MainMenu1 && Graf1);
    }
    void cleanup() { forms.reset(); }

    void windowIsLaidOutBeforeItIsShown()
    {
        // The checks below are made on a window never shown, so the layout has to be complete from
        // creation and cannot depend on a first show event.
        QVERIFY(Form1->isHidden());
        QCOMPARE(Form1->objectName(), QStringLiteral("Form1"));
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Form1"));
        QCOMPARE(Image1->parentWidget(), Form1);
        QCOMPARE(Form1->menuBar(), MainMenu1);
        QCOMPARE(Image1->size(), QSize(862, 454));
        QCOMPARE(Image1->pos(), QPoint(0, MainMenu1->height()));
        // The 454 rows of the picture area come on top of the menu bar's height, which depends on
        // style and font and is therefore read, not written as a number.
        QCOMPARE(Form1->size(), QSize(862, 454 + MainMenu1->height()));
        // Polishing settles the font that style and application give the widget; before the first
        // showing it may not have happened yet.
        Form1->ensurePolished();
        QCOMPARE(Form1->font().family(), QStringLiteral("MS Sans Serif"));
        // font() tells what was asked for, QFontInfo what is really used. 8 * 96 / 72 is 10.67,
        // which rounds to 11 pixels.
        QCOMPARE(QFontInfo(Form1->font()).pixelSize(), 11); // 8 pt at 96 dpi
    }

    void showingKeepsTheLayout()
    {
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QCOMPARE(Image1->size(), QSize(862, 454));
        // QRect::bottom() is top + height - 1, the bar's last row, so 1 is added: a bar of 21 rows
        // at the top ends at row 20 and the picture starts at 21.
        QCOMPARE(Image1->pos(), QPoint(0, MainMenu1->geometry().bottom() + 1));
        QCOMPARE(Form1->windowState(), Qt::WindowNoState);
    }

    // At creation the surface is the picture area's size in device pixels,
    // white but for the axes: row H div 2 and column W div 2, which at the
    // designed size are row 227 and column 431.
    void creationDrawsTheAxes()
    {
        const sg::Raster& surface = Image1->Canvas().raster();
        QCOMPARE(surface.width(), qRound(862 * Image1->devicePixelRatio()));
        QCOMPARE(surface.height(), qRound(454 * Image1->devicePixelRatio()));
        const int row = surface.height() / 2;
        const int column = surface.width() / 2;
        if (qFuzzyCompare(Image1->devicePixelRatio(), 1.0)) {
            QCOMPARE(row, 227);
            QCOMPARE(column, 431);
        }
        int wrong = 0;
        QString first;
        for (int y = 0; y < surface.height(); ++y) {
            for (int x = 0; x < surface.width(); ++x) {
                const std::uint32_t expected = y == row || x == column ? sg::kBlack : sg::kWhite;
                if (surface.pixel(x, y) != expected && wrong++ == 0)
                    first = QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(surface.pixel(x, y), 0, 16);
            }
        }
        QVERIFY2(wrong == 0,
            qPrintable(QStringLiteral("%1 pixels are not white with black axes on row %2 and column %3; the first: %4")
                           .arg(wrong)
                           .arg(row)
                           .arg(column)
                           .arg(first)));
    }

    void menuHasOneTopLevelItem()
    {
        const QList<QAction*> top = MainMenu1->actions();
        // A failed QCOMPARE leaves the function, so top[0] is not read from an empty list.
        QCOMPARE(top.size(), 1);
        QCOMPARE(top[0]->text(), QStringLiteral("&Graf"));
        QCOMPARE(top[0]->menu(), Graf1);
    }

    void grafEntriesInOrderWithAccessKeys()
    {
        QStringList names;
        QStringList captions;
        for (QAction* entry : Graf1->actions()) {
            QVERIFY(!entry->isSeparator());
            // The entries have no shortcut of their own; the letters marked with & below work from
            // the open menu.
            QVERIFY(entry->shortcut().isEmpty());
            names.append(entry->objectName());
            captions.append(entry->text());
        }
        // The parentheses keep the commas inside the braces from being read as further arguments
        // of the macro.
        QCOMPARE(names, (QStringList { "Novy1", "Ulozit1", "Konec1" }));
        QCOMPARE(captions, (QStringList { "&Novy", "&Ulozit", "&Konec" }));
    }

    void keysOpenGraf_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Key and modifiers travel as plain int columns and are cast back to the Qt types in the
        // test function.
        QTest::newRow("Alt+G") << int(Qt::Key_G) << int(Qt::AltModifier);
        QTest::newRow("F10") << int(Qt::Key_F10) << int(Qt::NoModifier);
    }
    void keysOpenGraf()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        showActive();
        QTest::keyClick(Form1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(Graf1->isVisible());
        // The open popup gets the key, not the form, and has to be closed again before the test
        // ends.
        QTest::keyClick(Graf1, Qt::Key_Escape);
        QTRY_VERIFY(!Graf1->isVisible());
    }

    // Keys as the display server delivers them, so that they are routed
    // as real ones are: to an open menu, the shortcuts, the focus widget.
    // A plain letter is no access key of the menu bar, whatever was done
    // with the menu before.
    void plainLetterOpensNoMenu_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("fresh start") << "";
        QTest::newRow("after Alt+G, Esc, Esc") << "alt esc esc";
        QTest::newRow("after Alt+G, Esc, Esc and a click") << "alt esc esc click";
        QTest::newRow("after F10, F10") << "f10 f10";
        QTest::newRow("after F10, Esc, Esc") << "f10 esc esc";
        QTest::newRow("after Alt+G, F10") << "alt f10";
    }
    void plainLetterOpensNoMenu()
    {
        QFETCH(QString, before);
        showActive();
        const KeyDriver keys(menuKeys);
        for (const QString& step : before.split(u' ', Qt::SkipEmptyParts)) {
            if (step == QLatin1String("alt"))
                QVERIFY(keys.press(Qt::Key_G, Qt::AltModifier));
            else if (step == QLatin1String("f10"))
                QVERIFY(keys.press(Qt::Key_F10));
            else if (step == QLatin1String("esc"))
                QVERIFY(keys.press(Qt::Key_Escape));
            else
                QTest::mouseClick(Image1, Qt::LeftButton, {}, Image1->rect().center());
            QTest::qWait(20);
        }
        QTRY_VERIFY(!Graf1->isVisible());
        QVERIFY(keys.press(Qt::Key_G));
        QTest::qWait(50);
        QVERIFY2(!Graf1->isVisible(), "a plain G opened the menu");
        QVERIFY(!MainMenu1->activeAction());
        // Alt+G still does.
        QVERIFY(keys.press(Qt::Key_G, Qt::AltModifier));
        QTRY_VERIFY(Graf1->isVisible());
        QVERIFY(keys.press(Qt::Key_Escape));
        QTRY_VERIFY(!Graf1->isVisible());
    }

    // F10 opens the menu with its first entry highlighted, so that Enter
    // starts Novy; F10 again closes it, whichever key opened it.
    void f10HighlightsNovyForEnter()
    {
        showActive();
        const KeyDriver keys(menuKeys);
        QVERIFY(keys.press(Qt::Key_F10));
        QTRY_VERIFY(Graf1->isVisible());
        QCOMPARE(Graf1->activeAction(), Novy1());
        QSignalSpy novy(Novy1(), &QAction::triggered);
        whenModal<QDialog>([](QDialog* dialog) { dialog->close(); });
        QVERIFY(keys.press(Qt::Key_Return));
        QTRY_COMPARE(novy.count(), 1);
        QTRY_VERIFY(!Graf1->isVisible());
    }

    void f10AgainClosesTheMenu_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("opened by F10") << int(Qt::Key_F10) << int(Qt::NoModifier);
        QTest::newRow("opened by Alt+G") << int(Qt::Key_G) << int(Qt::AltModifier);
    }
    void f10AgainClosesTheMenu()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        showActive();
        const KeyDriver keys(menuKeys);
        QVERIFY(keys.press(Qt::Key(key), Qt::KeyboardModifiers(modifiers)));
        QTRY_VERIFY(Graf1->isVisible());
        QVERIFY(keys.press(Qt::Key_F10));
        QTRY_VERIFY(!Graf1->isVisible());
        QVERIFY(!MainMenu1->activeAction());
        // And it opens again.
        QVERIFY(keys.press(Qt::Key_F10));
        QTRY_VERIFY(Graf1->isVisible());
        QVERIFY(keys.press(Qt::Key_F10));
        QTRY_VERIFY(!Graf1->isVisible());
    }

    void accessKeysStartTheirEntries_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("entry");
        // The second column is the object name of the one entry that the key is expected to
        // trigger.
        QTest::newRow("N") << int(Qt::Key_N) << "Novy1";
        QTest::newRow("U") << int(Qt::Key_U) << "Ulozit1";
        QTest::newRow("K") << int(Qt::Key_K) << "Konec1";
    }
    void accessKeysStartTheirEntries()
    {
        QFETCH(int, key);
        QFETCH(QString, entry);
        showActive();
        // One spy for each action, in the order of Graf1->actions(); the loop that gathers the
        // names below pairs the two lists by index.
        QList<QSignalSpy*> spies;
        for (QAction* action : Graf1->actions())
            spies.append(new QSignalSpy(action, &QAction::triggered));

        // Novy and Ulozit open a dialog: arm its answer first.
        if (entry != QLatin1String("Konec1"))
            whenModal<QDialog>([](QDialog* dialog) { dialog->close(); });
        // Two steps, as with real keys: Alt+G opens the menu, and only when it is visible does the
        // bare letter go to it.
        QTest::keyClick(Form1, Qt::Key_G, Qt::AltModifier);
        QTRY_VERIFY(Graf1->isVisible());
        QTest::keyClick(Graf1, Qt::Key(key));

        // All entries that fired are collected, so a key that starts the wrong entry, or two of
        // them, shows up by name.
        QStringList triggered;
        for (int i = 0; i < spies.size(); ++i) {
            if (spies[i]->count() > 0)
                triggered.append(Graf1->actions()[i]->objectName());
        }
        // Deleted before the comparison, because a failed QCOMPARE returns at once and would leave
        // the spies behind.
        qDeleteAll(spies);
        QCOMPARE(triggered, QStringList { entry });
    }

    void konecEndsTheEventLoopWithZero()
    {
        Form1->show();
        QAction* konec = Form1->findChild<QAction*>(QStringLiteral("Konec1"));
        // The zero timer fires only once the event loop runs. Triggered directly, the request to
        // quit would come before exec() and have no effect.
        QTimer::singleShot(0, konec, &QAction::trigger);
        QCOMPARE(runEventLoop(), 0);
    }

    void closeBoxEndsTheEventLoopWithZero()
    {
        Form1->show();
        // The window is shown first and closed from inside the loop, since by default Qt ends the
        // loop when the last visible window closes.
        QTimer::singleShot(0, Form1, &QWidget::close);
        QCOMPARE(runEventLoop(), 0);
    }

    void resizingResizesOnlyThePictureArea()
    {
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        const sg::Raster before = Image1->Canvas().raster();
        Form1->resize(Form1->width() + 100, Form1->height() + 50);
        // 862 + 100 and 454 + 50. Waiting here makes the next resize start from a settled size; it
        // then gives 962 - 300 = 662 and 504 - 200 = 304.
        QTRY_COMPARE(Image1->size(), QSize(962, 504));
        Form1->resize(Form1->width() - 300, Form1->height() - 200);
        QTRY_COMPARE(Image1->size(), QSize(662, 304));
        // After growing and then shrinking below the designed size, the surface still has its old
        // pixels and dimensions.
        QCOMPARE(rasterDifference(Image1->Canvas().raster(), before), QString());
    }

private:
    // Where the X server sends keys: to the window with the focus, which an
    // open menu takes while it is shown (offscreen, no window may have it).
    static QWindow* menuKeys()
    {
        if (QWidget* menu = QApplication::activePopupWidget())
            return menu->windowHandle();
        return KeyDriver::focusWindow() ? KeyDriver::focusWindow() : Form1->windowHandle();
    }

    QAction* Novy1() const { return Form1->findChild<QAction*>(QStringLiteral("Novy1")); }

    // The window must be active for Alt+G to be matched as its access key. A failed wait returns
    // from this helper only; the calling test carries on, though the failure is recorded.
    void showActive()
    {
        Form1->show();
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }

    // Runs the application's event loop as start-up does; a watchdog ends it
    // with 99 should the window fail to end it.
    static int runEventLoop()
    {
        // A named variable, so that it lives until exec() has returned; an unnamed temporary would
        // be gone before the loop starts. The 99 cannot be mistaken for the expected 0.
        const sg::testing::Watchdog watchdog(std::chrono::seconds(20), endEventLoopWith(99));
        return QApplication::exec();
    }

    // Empty until init() runs; QTEST_MAIN creates the application before the test object, and
    // widgets may be built only after that.
    std::optional<Forms> forms;
    PictureControl* Image1 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* Graf1 = nullptr;
};

QTEST_MAIN(Unit1Test)
#include "Unit1Test.moc"
