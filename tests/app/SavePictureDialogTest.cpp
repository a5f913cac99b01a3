// SPDX-License-Identifier: MIT
// The save-picture dialog, driven from inside its modal loop: a driver
// armed before Execute() works the live file dialog with real key and mouse
// events and cancels whatever it leaves open, so a failing check cannot hang.
// The test runs with a home of its own, set before the application starts,
// and with the program's start-up policy for Qt's settings, and checks that
// the dialog then leaves that home exactly as it was.

#include "Modal.h"
#include "SavePictureDialog.h"
#include "StartUp.h"
#include "Watchdog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QMimeDatabase>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <chrono>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QStringList kDescriptions = {
    QStringLiteral("All (*.bmp;*.ico;*.emf;*.wmf)"),
    QStringLiteral("Bitmaps (*.bmp)"),
    QStringLiteral("Icons (*.ico)"),
    QStringLiteral("Enhanced Metafiles (*.emf)"),
    QStringLiteral("Metafiles (*.wmf)"),
};

QLineEdit* nameEdit(QFileDialog* dialog)
{
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

QComboBox* filterCombo(QFileDialog* dialog)
{
    return dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
}

QLabel* preview(QFileDialog* dialog)
{
    return dialog->findChild<QLabel*>(QStringLiteral("preview"));
}

QAbstractItemView* visibleView(QFileDialog* dialog)
{
    if (dialog->viewMode() == QFileDialog::Detail)
        return dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    return dialog->findChild<QListView*>(QStringLiteral("listView"));
}

// The names the file list shows, sorted.
QStringList listedNames(QFileDialog* dialog)
{
    QAbstractItemView* view = visibleView(dialog);
    const QModelIndex root = view->rootIndex();
    QStringList names;
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names.append(view->model()->index(row, 0, root).data().toString());
    names.sort();
    return names;
}

QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A 6 x 5 picture with one black corner, so it is not square and not blank.
QImage smallPicture()
{
    QImage image(6, 5, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    return image;
}

// Every entry below root, hidden ones too, with what it holds: the bytes and
// modification time of a file, the modification time of a folder (which moves
// when anything is created in it, even if removed again), a link's target.
QMap<QString, QByteArray> listTree(const QString& root)
{
    QMap<QString, QByteArray> entries;
    const QDir base(root);
    entries.insert(QStringLiteral("."),
        "folder " + QByteArray::number(QFileInfo(root).lastModified().toMSecsSinceEpoch()));
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QByteArray modified = QByteArray::number(info.lastModified().toMSecsSinceEpoch());
        QByteArray content;
        if (info.isSymLink()) {
            content = "link to " + QFile::encodeName(info.symLinkTarget());
        } else if (info.isDir()) {
            content = "folder " + modified;
        } else if (info.isFile()) {
            QFile file(path);
            content = "file " + modified + ' ';
            content += file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
        } else {
            content = "other " + modified;
        }
        entries.insert(base.relativeFilePath(path), content);
    }
    return entries;
}

QString treeDifferences(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& after)
{
    QStringList differences;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            differences.append(QStringLiteral("removed ") + it.key());
        else if (after.value(it.key()) != it.value())
            differences.append(QStringLiteral("changed ") + it.key());
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            differences.append(QStringLiteral("added ") + it.key());
    }
    return differences.join(QStringLiteral("; "));
}

// What a user's own ~/.config/QtProject.conf might say; the dialog must
// neither follow nor change it.
QByteArray userQtSettings(const QString& elsewhere)
{
    const QByteArray url = QUrl::fromLocalFile(elsewhere).toEncoded();
    // clang-format off
    return "[FileDialog]\n"
           "history=" + url + "\n"
           "lastVisited=" + url + "\n"
           "qtVersion=6.4.2\n"
           "shortcuts=" + url + "\n"
           "sidebarWidth=300\n"
           "viewMode=List\n";
    // clang-format on
}

} // namespace

class SavePictureDialogTest : public QObject {
    Q_OBJECT
public:
    SavePictureDialogTest(const QString& home, const QString& elsewhere)
        : m_home(home)
        , m_elsewhere(elsewhere)
    {
    }

private slots:
    void initTestCase();

    void startsEmptyWithQtsSaveDefaults();
    void showsFilterDescriptionsAsWritten();
    void filterEntryListsItsFiles_data();
    void filterEntryListsItsFiles();
    void typedNameIsConfirmed_data();
    void typedNameIsConfirmed();
    void existingFileIsAcceptedWithoutQuestion();
    void confirmedFilterIsChosenNextTime();
    void cancelBeforeAnySaveLeavesDialogEmpty();
    void cancelKeepsLastConfirmedSave();
    void previewShowsSelectedPicture_data();
    void previewShowsSelectedPicture();
    void filterChangeKeepsTypedName_data();
    void filterChangeKeepsTypedName();
    void nearestExistingFolderClimbsPastEveryMissingOne_data();
    void nearestExistingFolderClimbsPastEveryMissingOne();
    void typeIsGuessedByNameOnly();
    void lookingIntoProcStaysResponsive();
    void userQtSettingsAreIgnored();
    void homeIsLeftUntouched();
    void cleanupTestCase();

private:
    bool executeWhile(SavePictureDialog& component, const std::function<void(QFileDialog*)>& drive);
    void chooseFilter(QFileDialog* dialog, int index);
    void typeName(QFileDialog* dialog, const QString& name);
    void typeAndPress(QFileDialog* dialog, const QString& name, Qt::Key key);
    void expectShowing(QFileDialog* dialog, const QString& name, int entry, const QString& folder);
    void clickFile(QFileDialog* dialog, const QString& path);

    QString m_home;
    QString m_elsewhere;
    QMap<QString, QByteArray> m_homeAtStart;
    QTemporaryDir m_folder;
    QString m_pictures; // a.bmp, b.ico, c.emf, d.wmf, e.png, f
    QString m_previews; // files of every kind for the preview
};

void SavePictureDialogTest::initTestCase()
{
    m_homeAtStart = listTree(m_home);
    QVERIFY(m_homeAtStart.contains(QStringLiteral(".config/QtProject.conf")));

    QVERIFY(m_folder.isValid());
    QDir folder(m_folder.path());
    QVERIFY(folder.mkdir(QStringLiteral("pictures")));
    QVERIFY(folder.mkdir(QStringLiteral("previews")));
    m_pictures = canonical(folder.filePath(QStringLiteral("pictures")));
    m_previews = canonical(folder.filePath(QStringLiteral("previews")));

    QVERIFY(smallPicture().save(m_pictures + QStringLiteral("/a.bmp"), "BMP"));
    QVERIFY(smallPicture().save(m_pictures + QStringLiteral("/b.ico"), "ICO"));
    writeFile(m_pictures + QStringLiteral("/c.emf"), "not really a metafile\n");
    writeFile(m_pictures + QStringLiteral("/d.wmf"), "not really a metafile\n");
    QVERIFY(smallPicture().save(m_pictures + QStringLiteral("/e.png"), "PNG"));
    writeFile(m_pictures + QStringLiteral("/f"), "plain text\n");

    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    QVERIFY(smallPicture().save(m_previews + QStringLiteral("/small.bmp"), "BMP"));
    QVERIFY(wide.save(m_previews + QStringLiteral("/wide.bmp"), "BMP"));
    QVERIFY(smallPicture().save(m_previews + QStringLiteral("/icon.ico"), "ICO"));
    writeFile(m_previews + QStringLiteral("/text.bmp"), "plain text named like a bitmap\n");
    // A readable bitmap followed by so much padding that it passes the preview's limit.
    QVERIFY(smallPicture().save(m_previews + QStringLiteral("/huge.bmp"), "BMP"));
    QVERIFY(QFile::resize(m_previews + QStringLiteral("/huge.bmp"), 65 * 1024 * 1024));
    QCOMPARE(::mkfifo(QFile::encodeName(m_previews + QStringLiteral("/fifo.bmp")).constData(), 0600), 0);
    QVERIFY(QDir(m_previews).mkdir(QStringLiteral("folder.bmp")));
}

// Runs Execute() while drive() works the dialog from inside its modal loop.
bool SavePictureDialogTest::executeWhile(SavePictureDialog& component,
    const std::function<void(QFileDialog*)>& drive)
{
    const auto execute = [&component] { return component.Execute(); };
    return ::executeWhile(component.fileDialog(), execute, drive);
}

// Picks a filter entry the way a user does with the keyboard.
void SavePictureDialogTest::chooseFilter(QFileDialog* dialog, int index)
{
    QComboBox* combo = filterCombo(dialog);
    QVERIFY(combo);
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentIndex(), index);
}

// Replaces the text of the name box by typing.
void SavePictureDialogTest::typeName(QFileDialog* dialog, const QString& name)
{
    QLineEdit* edit = nameEdit(dialog);
    QVERIFY(edit);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, name);
    QCOMPARE(edit->text(), name);
}

// Types a name and presses key in the name box (Return confirms, Escape
// cancels); either closes the dialog.
void SavePictureDialogTest::typeAndPress(QFileDialog* dialog, const QString& name, Qt::Key key)
{
    typeName(dialog, name);
    if (QTest::currentTestFailed())
        return;
    QTest::keyClick(nameEdit(dialog), key);
    QVERIFY(!dialog->isVisible());
}

// What a showing opens with: the name in the name box, the filter entry and
// the folder.
void SavePictureDialogTest::expectShowing(QFileDialog* dialog, const QString& name, int entry, const QString& folder)
{
    QCOMPARE(nameEdit(dialog)->text(), name);
    QCOMPARE(dialog->selectedNameFilter(), kDescriptions.at(entry));
    QCOMPARE(canonical(dialog->directory().absolutePath()), folder);
}

// Clicks a file in the list once the list shows it.
void SavePictureDialogTest::clickFile(QFileDialog* dialog, const QString& path)
{
    QAbstractItemView* view = visibleView(dialog);
    auto* model = qobject_cast<QFileSystemModel*>(view->model());
    QVERIFY(model);
    const QString name = QFileInfo(path).fileName();
    QTRY_VERIFY2(listedNames(dialog).contains(name),
        qPrintable(name + QStringLiteral(" is not listed; listed: ")
            + listedNames(dialog).join(QStringLiteral(", "))));
    const QModelIndex index = model->index(path);
    QVERIFY(index.isValid());
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    QCOMPARE(model->filePath(view->currentIndex()), path);
}

void SavePictureDialogTest::startsEmptyWithQtsSaveDefaults()
{
    SavePictureDialog component(nullptr);
    // Other dialogs of the program may still be the desktop's.
    QVERIFY(!QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
    QCOMPARE(component.FileName(), QString());
    QCOMPARE(component.FilterIndex(), 1);

    QFileDialog* dialog = component.fileDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
    QVERIFY(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    QCOMPARE(dialog->defaultSuffix(), QString());

    // Qt's own dialog for saving, made without the desktop's dialog behind it
    // (which could write into the home).
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    QFileDialog plain;
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
    plain.setOption(QFileDialog::DontUseNativeDialog);
    plain.setAcceptMode(QFileDialog::AcceptSave);
    QVERIFY(!plain.windowTitle().isEmpty());
    QCOMPARE(dialog->windowTitle(), plain.windowTitle());
}

void SavePictureDialogTest::showsFilterDescriptionsAsWritten()
{
    SavePictureDialog component(nullptr);
    const bool confirmed = executeWhile(component, [](QFileDialog* dialog) {
        QComboBox* combo = filterCombo(dialog);
        QVERIFY(combo);
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i)
            shown.append(combo->itemText(i));
        QCOMPARE(shown, kDescriptions);
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(dialog->selectedNameFilter(), kDescriptions.first());
    });
    QVERIFY(!confirmed);
}

void SavePictureDialogTest::filterEntryListsItsFiles_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QStringList>("listed");

    const QStringList all = { "a.bmp", "b.ico", "c.emf", "d.wmf" };
    QTest::newRow("All") << 0 << all;
    QTest::newRow("Bitmaps") << 1 << QStringList { "a.bmp" };
    QTest::newRow("Icons") << 2 << QStringList { "b.ico" };
    QTest::newRow("Enhanced Metafiles") << 3 << QStringList { "c.emf" };
    QTest::newRow("Metafiles") << 4 << QStringList { "d.wmf" };
}

void SavePictureDialogTest::filterEntryListsItsFiles()
{
    QFETCH(int, entry);
    QFETCH(QStringList, listed);

    SavePictureDialog component(nullptr);
    executeWhile(component, [&](QFileDialog* dialog) {
        dialog->setDirectory(m_pictures);
        chooseFilter(dialog, entry);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(dialog->selectedNameFilter(), kDescriptions.at(entry));
        QTRY_COMPARE(listedNames(dialog), listed);
    });
}

void SavePictureDialogTest::typedNameIsConfirmed_data()
{
    QTest::addColumn<QString>("typed");

    QTest::newRow("bitmap extension") << QStringLiteral("graf.bmp");
    QTest::newRow("no extension stays without") << QStringLiteral("graf");
    QTest::newRow("other extension of the list") << QStringLiteral("graf.wmf");
    QTest::newRow("extension of no entry") << QStringLiteral("graf.txt");
}

void SavePictureDialogTest::typedNameIsConfirmed()
{
    QFETCH(QString, typed);

    SavePictureDialog component(nullptr);
    const bool confirmed = executeWhile(component, [&](QFileDialog* dialog) {
        dialog->setDirectory(m_pictures);
        typeAndPress(dialog, typed, Qt::Key_Return);
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(confirmed);
    QCOMPARE(component.FileName(), m_pictures + u'/' + typed);
    QVERIFY(QFileInfo(component.FileName()).isAbsolute());
    QCOMPARE(component.FilterIndex(), 1);
    QVERIFY(!QFileInfo::exists(component.FileName())); // choosing a name writes nothing
}

void SavePictureDialogTest::existingFileIsAcceptedWithoutQuestion()
{
    const QString existing = m_pictures + QStringLiteral("/a.bmp");
    QVERIFY(QFileInfo::exists(existing));

    SavePictureDialog component(nullptr);
    // A question about replacing the file would fail executeWhile().
    const bool confirmed = executeWhile(component, [&](QFileDialog* dialog) {
        dialog->setDirectory(m_pictures);
        typeAndPress(dialog, QStringLiteral("a.bmp"), Qt::Key_Return);
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(confirmed);
    QCOMPARE(component.FileName(), existing);
}

void SavePictureDialogTest::confirmedFilterIsChosenNextTime()
{
    SavePictureDialog component(nullptr);
    const bool confirmed = executeWhile(component, [&](QFileDialog* dialog) {
        dialog->setDirectory(m_pictures);
        chooseFilter(dialog, 2);
        typeAndPress(dialog, QStringLiteral("ikona"), Qt::Key_Return);
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(confirmed);
    QCOMPARE(component.FilterIndex(), 3);
    QCOMPARE(component.FileName(), m_pictures + QStringLiteral("/ikona"));

    executeWhile(component, [&](QFileDialog* dialog) {
        expectShowing(dialog, QStringLiteral("ikona"), 2, m_pictures);
        QTRY_COMPARE(listedNames(dialog), QStringList { "b.ico" });
    });
}

void SavePictureDialogTest::cancelBeforeAnySaveLeavesDialogEmpty()
{
    SavePictureDialog component(nullptr);
    const QString startFolder = canonical(component.fileDialog()->directory().absolutePath());
    QVERIFY(startFolder != m_previews);

    const bool confirmed = executeWhile(component, [&](QFileDialog* dialog) {
        dialog->setDirectory(m_previews);
        clickFile(dialog, m_previews + QStringLiteral("/small.bmp"));
        if (QTest::currentTestFailed())
            return;
        chooseFilter(dialog, 3);
        typeAndPress(dialog, QStringLiteral("typed.emf"), Qt::Key_Escape);
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!confirmed);
    QCOMPARE(component.FileName(), QString());
    QCOMPARE(component.FilterIndex(), 1);

    executeWhile(component, [&](QFileDialog* dialog) {
        expectShowing(dialog, QString(), 0, startFolder);
        QCOMPARE(visibleView(dialog)->selectionModel()->selectedIndexes().size(), 0);
        QCOMPARE(preview(dialog)->text(), QStringLiteral("(None)"));
    });
}

void SavePictureDialogTest::cancelKeepsLastConfirmedSave()
{
    const QString saved = m_pictures + QStringLiteral("/a.bmp");
    SavePictureDialog component(nullptr);
    bool confirmed = executeWhile(component, [&](QFileDialog* dialog) {
        dialog->setDirectory(m_pictures);
        chooseFilter(dialog, 1);
        typeAndPress(dialog, QStringLiteral("a.bmp"), Qt::Key_Return);
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(confirmed);
    QCOMPARE(component.FileName(), saved);
    QCOMPARE(component.FilterIndex(), 2);

    // Opens as confirmed; then everything is changed and the dialog cancelled.
    confirmed = executeWhile(component, [&](QFileDialog* dialog) {
        expectShowing(dialog, QStringLiteral("a.bmp"), 1, m_pictures);
        dialog->setDirectory(m_previews);
        chooseFilter(dialog, 3);
        typeAndPress(dialog, QStringLiteral("typed.emf"), Qt::Key_Escape);
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!confirmed);
    QCOMPARE(component.FileName(), saved);
    QCOMPARE(component.FilterIndex(), 2);

    executeWhile(component, [&](QFileDialog* dialog) {
        expectShowing(dialog, QStringLiteral("a.bmp"), 1, m_pictures);
        QTRY_COMPARE(listedNames(dialog), QStringList { "a.bmp" });
        QVERIFY(!preview(dialog)->pixmap().isNull()); // the chosen file is a picture
    });
}

void SavePictureDialogTest::previewShowsSelectedPicture_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("listed");       // else the dialog is told it is current, as the list never shows it
    QTest::addColumn<QSize>("pictureSize"); // invalid: nothing shown

    const QString folder = m_previews + u'/';
    QTest::newRow("small bitmap at its size") << folder + "small.bmp" << true << QSize(6, 5);
    QTest::newRow("wide bitmap shrunk") << folder + "wide.bmp" << true << QSize(400, 100);
    QTest::newRow("icon") << folder + "icon.ico" << true << QSize(6, 5);
    QTest::newRow("text named like a bitmap") << folder + "text.bmp" << true << QSize();
    QTest::newRow("bitmap past the read limit") << folder + "huge.bmp" << true << QSize();
    QTest::newRow("folder") << folder + "folder.bmp" << true << QSize();
    QTest::newRow("fifo") << folder + "fifo.bmp" << false << QSize();
    QTest::newRow("endless device") << QStringLiteral("/dev/zero") << false << QSize();
}

void SavePictureDialogTest::previewShowsSelectedPicture()
{
    QFETCH(QString, path);
    QFETCH(bool, listed);
    QFETCH(QSize, pictureSize);

    SavePictureDialog component(nullptr);
    executeWhile(component, [&](QFileDialog* dialog) {
        QLabel* pane = preview(dialog);
        QVERIFY(pane);
        QVERIFY(pane->isVisible());
        QCOMPARE(pane->text(), QStringLiteral("(None)"));
        dialog->setDirectory(m_previews);

        // Start from a picture, so that showing nothing is a change.
        if (!pictureSize.isValid()) {
            clickFile(dialog, m_previews + QStringLiteral("/small.bmp"));
            if (QTest::currentTestFailed())
                return;
            QVERIFY(!pane->pixmap().isNull());
        }
        if (listed)
            clickFile(dialog, path);
        else
            emit dialog->currentChanged(path);
        if (QTest::currentTestFailed())
            return;

        if (!pictureSize.isValid()) {
            QVERIFY(pane->pixmap().isNull());
            QCOMPARE(pane->text(), QStringLiteral("(None)"));
            return;
        }
        const QSize box = pane->contentsRect().size();
        const QSize expected = pictureSize.width() > box.width() || pictureSize.height() > box.height()
            ? pictureSize.scaled(box, Qt::KeepAspectRatio)
            : pictureSize;
        QVERIFY(!pane->pixmap().isNull());
        QCOMPARE(pane->pixmap().deviceIndependentSize().toSize(), expected);
    });
}

void SavePictureDialogTest::filterChangeKeepsTypedName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("entry");

    QTest::newRow("icon name, Bitmaps") << QStringLiteral("pic.ico") << 1;
    QTest::newRow("bitmap name, Icons") << QStringLiteral("pic.bmp") << 2;
    QTest::newRow("name of no entry, Metafiles") << QStringLiteral("pic.txt") << 4;
}

void SavePictureDialogTest::filterChangeKeepsTypedName()
{
    QFETCH(QString, typed);
    QFETCH(int, entry);

    SavePictureDialog component(nullptr);
    const bool confirmed = executeWhile(component, [&](QFileDialog* dialog) {
        dialog->setDirectory(m_pictures);
        typeName(dialog, typed);
        chooseFilter(dialog, entry);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(nameEdit(dialog)->text(), typed);
        QTest::keyClick(nameEdit(dialog), Qt::Key_Return);
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(confirmed);
    QCOMPARE(component.FileName(), m_pictures + u'/' + typed);
    QCOMPARE(component.FilterIndex(), entry + 1);
}

void SavePictureDialogTest::nearestExistingFolderClimbsPastEveryMissingOne_data()
{
    QTest::addColumn<QString>("below");  // below the scratch folder, which exists
    QTest::addColumn<QString>("folder"); // what is offered, from the scratch folder on
    // clang-format off
    QTest::newRow("in an existing folder") << "x.bmp" << "";
    QTest::newRow("one folder missing") << "a/x.bmp" << "";
    QTest::newRow("three folders missing") << "a/b/c/x.bmp" << "";
    QTest::newRow("the first of them exists") << "pictures/b/c/x.bmp" << "/pictures";
    // clang-format on
}

void SavePictureDialogTest::nearestExistingFolderClimbsPastEveryMissingOne()
{
    QFETCH(QString, below);
    QFETCH(QString, folder);
    QTemporaryDir scratch;
    QVERIFY(QDir(scratch.path()).mkdir(QStringLiteral("pictures")));
    QCOMPARE(nearestExistingFolder(scratch.path() + QLatin1Char('/') + below), scratch.path() + folder);
}

void SavePictureDialogTest::typeIsGuessedByNameOnly()
{
    // A picture under a name that says nothing: its type shown must come from
    // the name, as reading a file to guess its type can wait for ever.
    const QString unnamed = m_pictures + QStringLiteral("/picture-without-extension");
    QVERIFY(smallPicture().save(unnamed, "PNG"));
    SavePictureDialog component(nullptr);
    const QAbstractFileIconProvider* provider = component.fileDialog()->iconProvider();
    QVERIFY(provider);
    const QMimeDatabase mimeTypes;
    const QMimeType byName = mimeTypes.mimeTypeForFile(unnamed, QMimeDatabase::MatchExtension);
    QVERIFY(mimeTypes.mimeTypeForFile(unnamed).name() != byName.name()); // the content would say PNG
    QCOMPARE(provider->type(QFileInfo(unnamed)), byName.comment());
    QCOMPARE(provider->type(QFileInfo(m_pictures + QStringLiteral("/a.bmp"))),
        mimeTypes.mimeTypeForName(QStringLiteral("image/bmp")).comment());
    QCOMPARE(provider->type(QFileInfo(m_pictures)), QFileIconProvider().type(QFileInfo(m_pictures)));
    QVERIFY(QFile::remove(unnamed));
}

void SavePictureDialogTest::lookingIntoProcStaysResponsive()
{
    // Read by root, /proc/kmsg waits for the kernel's next message (and takes
    // it away from the system log), so a dialog that reads files to guess
    // their type stops answering in /proc.
    const QString kmsg = QStringLiteral("/proc/kmsg");
    if (::geteuid() != 0)
        QSKIP("only a read by root waits in /proc/kmsg; run as root to test this");
    if (!QFileInfo::exists(kmsg))
        QSKIP("no /proc/kmsg here");
    // A read that blocks this thread would never return to Qt Test: the
    // watchdog ends the program with a failure instead of a hang.
    const sg::testing::Watchdog watchdog(std::chrono::seconds(60),
        sg::testing::Watchdog::endProcess("the save dialog stopped answering in /proc (no answer within 60 s)"));
    SavePictureDialog component(nullptr);
    executeWhile(component, [&](QFileDialog* dialog) {
        typeName(dialog, QStringLiteral("/proc/"));
        if (QTest::currentTestFailed())
            return;
        auto* model = qobject_cast<QFileSystemModel*>(visibleView(dialog)->model());
        QVERIFY(model);
        const QModelIndex index = model->index(kmsg);
        QVERIFY(index.isValid());
        QTRY_VERIFY_WITH_TIMEOUT(!model->type(index).isEmpty(), 20000);
        QTest::keyClick(nameEdit(dialog), Qt::Key_Escape);
    });
}

void SavePictureDialogTest::userQtSettingsAreIgnored()
{
    SavePictureDialog component(nullptr);
    QFileDialog* dialog = component.fileDialog();
    QCOMPARE(dialog->viewMode(), QFileDialog::Detail); // Qt's default; the user's file says List
    QVERIFY(canonical(dialog->directory().absolutePath()) != m_elsewhere);
    QVERIFY(!dialog->sidebarUrls().contains(QUrl::fromLocalFile(m_elsewhere)));
    QVERIFY(!dialog->history().contains(m_elsewhere));
}

// A save and a cancel that leave the dialog in its home: the home is as it
// was. cleanupTestCase() checks it once more after every test, whatever
// their order.
void SavePictureDialogTest::homeIsLeftUntouched()
{
    {
        auto* component = new SavePictureDialog(nullptr);
        bool confirmed = executeWhile(*component, [&](QFileDialog* dialog) {
            dialog->setDirectory(m_pictures);
            typeAndPress(dialog, QStringLiteral("kept"), Qt::Key_Return);
        });
        QVERIFY(confirmed);
        confirmed = executeWhile(*component, [&](QFileDialog* dialog) {
            dialog->setDirectory(m_home);
            QTest::keyClick(nameEdit(dialog), Qt::Key_Escape);
        });
        QVERIFY(!confirmed);
        delete component;
    }
    QCOMPARE(treeDifferences(m_homeAtStart, listTree(m_home)), QString());
}

void SavePictureDialogTest::cleanupTestCase()
{
    QCOMPARE(treeDifferences(m_homeAtStart, listTree(m_home)), QString());
}

int main(int argc, char** argv)
{
    // A home of its own, with a settings file of the user's, before Qt starts.
    QTemporaryDir home;
    if (!home.isValid())
        qFatal("cannot make a temporary home");
    const QString homePath = QFileInfo(home.path()).canonicalFilePath();
    const QString elsewhere = homePath + QStringLiteral("/Elsewhere");
    if (!QDir().mkpath(elsewhere) || !QDir().mkpath(homePath + QStringLiteral("/.config")))
        qFatal("cannot fill the temporary home");
    QFile settings(homePath + QStringLiteral("/.config/QtProject.conf"));
    if (!settings.open(QIODevice::WriteOnly) || settings.write(userQtSettings(elsewhere)) < 0 || !settings.flush())
        qFatal("cannot write the user's settings file");
    settings.close();
    qputenv("HOME", QFile::encodeName(homePath));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(homePath + QStringLiteral("/.config")));
    // The rest of the user's folders then default to places below that home.
    for (const char* name : { "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" })
        qunsetenv(name);

    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // As the program's start-up does, before any file dialog is made.
    keepQtSettingsOutOfHome();
    SavePictureDialogTest test(homePath, elsewhere);
    return QTest::qExec(&test, argc, argv);
}

#include "SavePictureDialogTest.moc"
