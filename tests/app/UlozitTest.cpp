// SPDX-License-Identifier: MIT
// The "Ulozit" command: the picture surface written as the core's BMP bytes
// to the path confirmed in the save dialog, replacing an existing file
// without a question; nothing written when the dialog is cancelled; a file
// that cannot be created, or a write that stops, reported in the error box,
// after which the program goes on.

#include "io/BmpFile.h"
#include "Encoded.h"
#include "QtDifferences.h"
#include "io/FileReplacement.h"
#include "Forms.h"
#include "plot/GraphParams.h"
#include "LeavingReader.h"
#include "Modal.h"
#include "PictureControl.h"
#include "SavePictureDialog.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

#include <sys/stat.h>

namespace {

// Arms the answer to the save dialog: the path typed into its name field and
// Enter pressed, as a user would.
void answerSaveDialog(const QString& path)
{
    // The path is captured by value because the callback runs after this function has returned,
    // when the dialog opens under the triggered action.
    whenModal<QFileDialog>([path](QFileDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // "fileNameEdit" is the object name in Qt's own widget dialog, so the lookup needs that
        // dialog and not a native one. A failed check leaves only this lambda, not the test that
        // armed it.
        QVERIFY(name);
        name->setFocus(Qt::TabFocusReason);
        // The selection makes the typed path replace a proposed name instead of being added to it.
        name->selectAll();
        // Key clicks carry only ASCII; anything else goes in as an input
        // method would put it.
        bool ascii = true;
        // One character outside ASCII decides for the whole path: U+0159 is above 0x7F, so a path
        // with it goes in by a single insert(), which also replaces the selected text.
        for (const QChar c : path)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(name, path);
        else
            name->insert(path);
        QTest::keyClick(name, Qt::Key_Return);
    });
}

// Has to be called before the action is triggered, like answerSaveDialog(): the tests look at the
// folder as soon as trigger() returns, so the dialog must be answered within that call.
void cancelSaveDialog()
{
    whenModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
}

} // namespace

class UlozitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The FIFO row whose reader leaves depends on this: a write to a pipe without readers
        // raises SIGPIPE, which by default ends the process before an error could be reported.
        sg::ignoreSignalsOfFailedWrites(); // as the program's start-up does
    }

    void init()
    {
        // emplace() builds a fresh set of forms for each test. The lookups have to follow it, so
        // that the pointers belong to the new Form1.
        forms.emplace();
        Image1 = Form1->findChild<PictureControl*>(QStringLiteral("Image1"));
        Ulozit1 = Form1->findChild<QAction*>(QStringLiteral("Ulozit1"));
        QVERIFY(Image1 && Ulozit1);
        QVERIFY(folder.isValid());
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }
    void cleanup()
    {
        forms.reset();
        // The folder outlives the single test, so it is emptied here; the tests that list its
        // files rely on seeing only their own. removeRecursively() deletes the folder itself too,
        // hence the mkpath() after it.
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
    }

    void savesTheSurfaceAsTheCoresBytes()
    {
        Form1->DrawSine(3, 1, sg::lowerLimitAt(0), sg::upperLimitAt(2));
        const QString path = folder.filePath(QStringLiteral("graf.bmp"));
        answerSaveDialog(path);
        Ulozit1->trigger();
        const QByteArray written = contentsOf(path);
        QCOMPARE(written.size(), qRound(862 * Image1->devicePixelRatio()) * qRound(454 * Image1->devicePixelRatio()) * 4 + 54);
        QCOMPARE(byteDifference(written, bytesOf(sg::testing::bmpBytes(Image1->Canvas().raster()))), QString());
        if (qFuzzyCompare(Image1->devicePixelRatio(), 1.0))
            QCOMPARE(std::size_t(written.size()), sg::known::kDesignedFileBytes);
    }

    void replacesAnExistingFileWithoutAsking()
    {
        const QString path = folder.filePath(QStringLiteral("graf.ico"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(2'000'000, 'x')); // longer than the picture
        }
        answerSaveDialog(path);
        Ulozit1->trigger();
        // A question box would have stayed open and left the file as it was.
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(fileDifference(path, sg::testing::bmpBytes(Image1->Canvas().raster())), QString());
    }

    void nameWithoutExtensionIsKept()
    {
        const QString path = folder.filePath(QStringLiteral("graf"));
        answerSaveDialog(path);
        Ulozit1->trigger();
        QCOMPARE(fileDifference(path, sg::testing::bmpBytes(Image1->Canvas().raster())), QString());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList { "graf" });
    }

    void nameBeyondAsciiIsTheFilesName()
    {
        const QString path = folder.filePath(QStringLiteral("k\u0159ivka.bmp"));
        answerSaveDialog(path);
        Ulozit1->trigger();
        QVERIFY(QFile::exists(path));
        QCOMPARE(fileDifference(path, sg::testing::bmpBytes(Image1->Canvas().raster())), QString());
    }

    void cancelledDialogWritesNothing()
    {
        cancelSaveDialog();
        Ulozit1->trigger();
        // Hidden entries are included so that a leftover dot file counts too; "." and ".." are
        // left out because they would keep the list from being empty.
        QVERIFY(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }

    void afterResizingSavesTheSurfaceAtItsOwnSize()
    {
        Form1->resize(Form1->size() + QSize(200, 100));
        QTRY_COMPARE(Image1->size(), QSize(1062, 554));
        const QString path = folder.filePath(QStringLiteral("graf.bmp"));
        answerSaveDialog(path);
        Ulozit1->trigger();
        QCOMPARE(fileDifference(path, sg::testing::bmpBytes(Image1->Canvas().raster())), QString());
        QCOMPARE(Image1->Canvas().raster().width(), qRound(862 * Image1->devicePixelRatio()));
    }

    void missingFolderIsReportedAndTheProgramGoesOn()
    {
        const QString path = folder.filePath(QStringLiteral("missing/graf.bmp"));
        const sg::Raster before = Image1->Canvas().raster();
        QString text;
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        answerSaveDialog(path);
        whenModal<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
        Ulozit1->trigger();

        QCOMPARE(text, QStringLiteral("Cannot create file \"%1\". No such file or directory.").arg(path));
        QCOMPARE(title, QStringLiteral("Ulozittest"));
        QCOMPARE(icon, QMessageBox::Critical);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(rasterDifference(Image1->Canvas().raster(), before), QString());

        // The program goes on: the next save works.
        const QString good = folder.filePath(QStringLiteral("graf.bmp"));
        answerSaveDialog(good);
        Ulozit1->trigger();
        QCOMPARE(fileDifference(good, sg::testing::bmpBytes(Image1->Canvas().raster())), QString());
    }

    void failedWriteIntoAFifoIsReportedAndTheProgramGoesOn_data()
    {
        QTest::addColumn<int>("readerBytes"); // -1: no reader at all
        QTest::addColumn<QString>("message");
        // Only the name is needed for the message here. The FIFO itself is made in the test
        // function, because cleanup() empties the folder after each row.
        const QString fifo = folder.filePath(QStringLiteral("pipe.bmp"));
        // The text is that of ENXIO, the error of a non-blocking open for writing on a FIFO that
        // nobody reads.
        QTest::newRow("no reader") << -1
                                   << QStringLiteral("Cannot create file \"%1\". No such device or address.").arg(fifo);
        QTest::newRow("reader leaves after 100 bytes") << 100 << QStringLiteral("Stream write error.");
    }

    void failedWriteIntoAFifoIsReportedAndTheProgramGoesOn()
    {
        QFETCH(int, readerBytes);
        QFETCH(QString, message);
        const QString fifo = folder.filePath(QStringLiteral("pipe.bmp"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        std::unique_ptr<LeavingReader> reader;
        if (readerBytes >= 0) {
            reader = std::make_unique<LeavingReader>(QFile::encodeName(fifo).toStdString(), std::size_t(readerBytes));
            QVERIFY(reader->isOpen());
        }
        const sg::Raster before = Image1->Canvas().raster();
        QString text;
        answerSaveDialog(fifo);
        whenModal<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        Ulozit1->trigger();
        reader.reset();

        QCOMPARE(text, message);
        QCOMPARE(rasterDifference(Image1->Canvas().raster(), before), QString());
        const QString good = folder.filePath(QStringLiteral("graf.bmp"));
        answerSaveDialog(good);
        Ulozit1->trigger();
        QCOMPARE(fileDifference(good, sg::testing::bmpBytes(Image1->Canvas().raster())), QString());
    }

private:
    QTemporaryDir folder;
    // Optional because the test object exists before the first init(): forms are built and dropped
    // around each test, not with the object.
    std::optional<Forms> forms;
    PictureControl* Image1 = nullptr;
    QAction* Ulozit1 = nullptr;
};

QTEST_MAIN(UlozitTest)
#include "UlozitTest.moc"
