// SPDX-License-Identifier: MIT
// The automatic access keys of menu entries.

#include "AccessKeys.h"

#include <QMenu>
#include <QtTest>

// Checks how access keys are placed in captions, first on plain string lists and then on a real
// QMenu. The table pairs captions with the expected result, where an ampersand stands before the
// chosen character. The menu test covers what the lists cannot: an entry that is a separator.
class AccessKeysTest : public QObject {
    Q_OBJECT

private slots:
    void withAccessKeys_data()
    {
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("the Graf menu") << QStringList { "Novy", "Ulozit", "Konec" }
                                       << QStringList { "&Novy", "&Ulozit", "&Konec" };
        // Nova takes N, so Novy falls back to its second letter, o.
        QTest::newRow("a taken letter moves on") << QStringList { "Nova", "Novy" }
                                                 << QStringList { "&Nova", "N&ovy" };
        QTest::newRow("letter case ignored") << QStringList { "abc", "Abd" } << QStringList { "&abc", "A&bd" };
        // Kopie reserves K although Konec comes before it, which leaves Konec with o.
        QTest::newRow("an own key is kept and taken first")
            << QStringList { "Konec", "&Kopie" } << QStringList { "K&onec", "&Kopie" };
        QTest::newRow("digits count") << QStringList { "1 Graf", "1 Bod" } << QStringList { "&1 Graf", "1 &Bod" };
        QTest::newRow("other characters are skipped") << QStringList { "- x" } << QStringList { "- &x" };
        // The escaped pair stays whole and the key goes to the A after it, which makes three
        // ampersands in a row.
        QTest::newRow("&& is a plain ampersand") << QStringList { "&&A", "A&&B" } << QStringList { "&&&A", "A&&&B" };
        QTest::newRow("no free character, no key")
            << QStringList { "ab", "ab", "ab" } << QStringList { "&ab", "a&b", "ab" };
        QTest::newRow("letters beyond ASCII") << QStringList { "\u010Cas" } << QStringList { "&\u010Cas" };
        QTest::newRow("empty caption") << QStringList { "" } << QStringList { "" };
        QTest::newRow("no captions") << QStringList {} << QStringList {};
    }
    void withAccessKeys()
    {
        QFETCH(QStringList, captions);
        QFETCH(QStringList, expected);
        // The leading :: is needed, since this slot has the same name as the free function and
        // hides it.
        QCOMPARE(::withAccessKeys(captions), expected);
    }

    void assignAccessKeysSkipsSeparators()
    {
        QMenu menu;
        menu.addAction(QStringLiteral("Novy"));
        menu.addSeparator();
        menu.addAction(QStringLiteral("Nacist"));
        assignAccessKeys(&menu);
        const QList<QAction*> actions = menu.actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions[0]->text(), QStringLiteral("&Novy"));
        QVERIFY(actions[1]->isSeparator());
        // N went to the first entry, so this one gets a; the separator between them does not reset
        // the taken letters.
        QCOMPARE(actions[2]->text(), QStringLiteral("N&acist"));
    }
};

QTEST_MAIN(AccessKeysTest)
#include "AccessKeysTest.moc"
