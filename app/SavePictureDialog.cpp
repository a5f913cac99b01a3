// SPDX-License-Identifier: MIT
#include "SavePictureDialog.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMimeDatabase>
#include <QPixmap>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Description and pattern pairs separated by "|", the patterns of one entry
// separated by ";", the combined entry first.
constexpr char kFilter[] =
    "All (*.bmp;*.ico;*.emf;*.wmf)|*.bmp;*.ico;*.emf;*.wmf|Bitmaps (*.bmp)|*.bmp|"
    "Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf";

// The preview reads no file larger than this.
constexpr qint64 kPreviewReadLimit = 64 * 1024 * 1024;
constexpr int kPreviewSide = 176;

struct FilterEntry {
    QString description;
    QStringList patterns;
};

QList<FilterEntry> parseFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QList<FilterEntry> entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries.append({parts[i], parts[i + 1].split(u';', Qt::SkipEmptyParts)});
    return entries;
}

// Qt takes a name filter's patterns from the last parentheses of its text and
// splits them at spaces only, so "*.bmp;*.ico" would be one pattern that
// matches nothing. This is the form Qt matches by; the user sees the
// description instead (see the constructor).
QString qtNameFilter(const FilterEntry& entry)
{
    return entry.description + QStringLiteral(" (") + entry.patterns.join(u' ') + u')';
}

// Qt's file dialog reads its history, sidebar and view from
// QSettings(QSettings::UserScope, "QtProject") when it is made and writes them
// back when it is destroyed, which would create ~/.config/QtProject.conf. The
// program stores no settings, so that scope, and the system scope it falls
// back on, are pointed below /dev/null: below a file that is no folder nothing
// can be read or created, whoever runs the program. The dialog then starts
// from Qt's defaults whatever the user's file says, and what it would store is
// dropped (QSettings notes an access error and says nothing). Unlike a
// temporary folder this leaves nothing behind to remove, even when the
// program is killed. The program has no settings of its own that this could
// affect.
void keepQtSettingsOutOfHome()
{
    const QString nowhere = QStringLiteral("/dev/null");
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, nowhere);
        QSettings::setPath(format, QSettings::SystemScope, nowhere);
    }
}

// Icons and type names for the file list, found from the names alone. Qt's
// own provider reads a file whose name says nothing to guess its type, and
// some files that look regular wait for ever when read: /proc/kmsg, read by
// root, waits for the kernel's next message, and the whole program with it.
class IconsByName : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isRoot() || info.isDir())
            return QFileIconProvider::icon(info.isRoot() ? Drive : Folder);
        const QIcon themed = QIcon::fromTheme(byName(info).iconName());
        return themed.isNull() ? QFileIconProvider::icon(File) : themed;
    }
    using QFileIconProvider::icon;

    QString type(const QFileInfo& info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info); // reads nothing for these
        const QMimeType mimeType = byName(info);
        return mimeType.comment().isEmpty() ? mimeType.name() : mimeType.comment();
    }

private:
    QMimeType byName(const QFileInfo& info) const
    {
        return m_mimeTypes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }

    QMimeDatabase m_mimeTypes;
};

// The picture at path for the preview, or a null image. Only a regular file
// that holds something is opened: opening a FIFO would wait for a writer, a
// device may act on being opened, and the files of /proc, which say they are
// empty, may wait when read. The file is checked again on the open
// descriptor, in case it was replaced in between, and nothing beyond
// kPreviewReadLimit is read.
QImage readPreviewImage(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0 || info.size() > kPreviewReadLimit)
        return {};

    const QByteArray nativePath = QFile::encodeName(info.absoluteFilePath());
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0
        || status.st_size > kPreviewReadLimit) {
        ::close(fd);
        return {};
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    QByteArray bytes = file.read(status.st_size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

SavePictureDialog::SavePictureDialog(QWidget* parent)
    : QObject(parent)
{
    keepQtSettingsOutOfHome(); // before any file dialog reads its state
}

// The file dialog is made on first use, not with the main window: building it
// costs about a third of the program's start-up, for a command that many
// sessions never use.
QFileDialog* SavePictureDialog::fileDialog()
{
    if (!m_dialog)
        createDialog();
    return m_dialog;
}

void SavePictureDialog::createDialog()
{
    auto* const parent = qobject_cast<QWidget*>(QObject::parent());
    // Qt asks the desktop for its own file dialog while a QFileDialog is being
    // made, before DontUseNativeDialog can be set, and under GTK that alone
    // starts GTK's file chooser, which writes its own state into the home.
    // So native dialogs are off for the application while this one is made.
    const bool nativeDialogsWereOff = QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    m_dialog = new QFileDialog(parent);
    m_dialog->setOption(QFileDialog::DontUseNativeDialog);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, nativeDialogsWereOff);
    m_dialog->setObjectName(QStringLiteral("SavePictureDialog"));
    m_dialog->setOption(QFileDialog::DontConfirmOverwrite);
    m_dialog->setAcceptMode(QFileDialog::AcceptSave);
    m_dialog->setFileMode(QFileDialog::AnyFile);
    m_dialog->setDefaultSuffix(QString());
    m_iconProvider = std::make_unique<IconsByName>();
    m_dialog->setIconProvider(m_iconProvider.get());
    // No window title of our own: Qt then shows its title for saving.

    const QList<FilterEntry> entries = parseFilter(QString::fromLatin1(kFilter));
    QStringList qtFilters;
    for (const FilterEntry& entry : entries) {
        qtFilters.append(qtNameFilter(entry));
        m_filterDescriptions.append(entry.description);
    }
    m_dialog->setNameFilters(qtFilters);
    // Qt matches by the filter it was given at the entry's position and finds
    // an entry by the text the list shows, so the list can show each
    // description exactly as written.
    m_filterCombo = m_dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    Q_ASSERT(m_filterCombo && m_filterCombo->count() == entries.size());
    if (m_filterCombo) {
        for (int i = 0; i < m_filterCombo->count() && i < entries.size(); ++i)
            m_filterCombo->setItemText(i, entries[i].description);
    }
    m_nameEdit = m_dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    Q_ASSERT(m_nameEdit);
    if (m_filterCombo) {
        // Qt's file dialog gives a typed name the extension of each filter
        // entry chosen ("pic.ico" becomes "pic.bmp"); with no default
        // extension the name stays as typed, so the entry is chosen here.
        disconnect(m_filterCombo, &QComboBox::activated, m_dialog, nullptr);
        connect(m_filterCombo, &QComboBox::activated, this, &SavePictureDialog::chooseFilterKeepingName);
    }

    m_preview = new QLabel(m_dialog);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFixedSize(kPreviewSide, kPreviewSide);
    // Beside the file list, level with its top; the dialog grows by the pane
    // so that the list keeps the room it had.
    if (auto* grid = qobject_cast<QGridLayout*>(m_dialog->layout())) {
        grid->addWidget(m_preview, 1, 3, Qt::AlignTop);
        const int spacing = qMax(grid->horizontalSpacing(), 0);
        m_dialog->resize(m_dialog->width() + spacing + m_preview->width(), m_dialog->height());
    }
    showPreview(QString());
    connect(m_dialog, &QFileDialog::currentChanged, this, &SavePictureDialog::showPreview);

    m_initialDirectory = m_dialog->directory().absolutePath();
}

SavePictureDialog::~SavePictureDialog()
{
    // The file dialog belongs to this component, not to the window it is
    // shown over, and goes before the icon provider it uses.
    delete m_dialog;
}

void SavePictureDialog::chooseFilterKeepingName(int index)
{
    const QString typed = m_nameEdit ? m_nameEdit->text() : QString();
    m_dialog->selectNameFilter(m_filterCombo->itemText(index));
    if (m_nameEdit && m_nameEdit->text() != typed)
        m_nameEdit->setText(typed);
}

bool SavePictureDialog::Execute()
{
    fileDialog();
    reopenAtLastConfirmed();
    const int result = m_dialog->exec();
    // Enter in the name box can close the dialog while the box's completion
    // list is open, and Qt leaves that list on the screen, where it swallows
    // the next key or click meant for the main window.
    if (m_nameEdit && m_nameEdit->completer())
        m_nameEdit->completer()->popup()->hide();
    if (result != QDialog::Accepted)
        return false;
    const QStringList files = m_dialog->selectedFiles();
    if (files.isEmpty())
        return false;
    m_fileName = QDir::cleanPath(QFileInfo(files.constFirst()).absoluteFilePath());
    const qsizetype filter = m_filterDescriptions.indexOf(m_dialog->selectedNameFilter());
    if (filter >= 0)
        m_filterIndex = int(filter) + 1;
    return true;
}

QString SavePictureDialog::FileName() const
{
    return m_fileName;
}

int SavePictureDialog::FilterIndex() const
{
    return m_filterIndex;
}

void SavePictureDialog::reopenAtLastConfirmed()
{
    // The reused file dialog keeps whatever was typed, chosen or browsed in a
    // showing that was cancelled, so each showing starts again from the last
    // confirmed save. The filter goes first: choosing it rewrites the
    // extension of the name in the name box.
    m_dialog->selectNameFilter(m_filterDescriptions.value(m_filterIndex - 1));
    if (m_fileName.isEmpty()) {
        m_dialog->setDirectory(m_initialDirectory);
        if (m_nameEdit)
            m_nameEdit->clear();
        if (auto* view = m_dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"))) {
            if (view->selectionModel())
                view->selectionModel()->clear();
        }
    } else if (QFileInfo(m_fileName).dir().exists()) {
        m_dialog->selectFile(m_fileName); // its folder, and its name in the name box
    } else {
        // A path into a folder that is not there (a save that failed): Qt
        // would show it relative to the folder it is in. The whole path goes
        // into the name box instead, over the nearest folder that exists.
        QDir folder = QFileInfo(m_fileName).dir();
        while (!folder.exists() && folder.cdUp()) {
        }
        m_dialog->setDirectory(folder.exists() ? folder.absolutePath() : m_initialDirectory);
        if (auto* view = m_dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"))) {
            if (view->selectionModel())
                view->selectionModel()->clear();
        }
        if (m_nameEdit)
            m_nameEdit->setText(m_fileName);
    }
    showPreview(m_fileName);
}

void SavePictureDialog::showPreview(const QString& path)
{
    const QImage image = readPreviewImage(path);
    if (image.isNull()) {
        m_preview->setText(tr("(None)"));
        return;
    }
    // Shrunk to fit, keeping its proportions; a smaller picture keeps its size.
    const qreal ratio = m_preview->devicePixelRatioF();
    const QSize box = m_preview->contentsRect().size() * ratio;
    QImage shown = image;
    if (image.width() > box.width() || image.height() > box.height())
        shown = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(shown);
    pixmap.setDevicePixelRatio(ratio);
    m_preview->setPixmap(pixmap);
}
