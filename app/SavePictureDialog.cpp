// SPDX-License-Identifier: MIT
#include "SavePictureDialog.h"

#include "FormScaling.h"
#include "PicturePreview.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHash>
#include <QHeaderView>
#include <QIconEngine>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>
#include <QTreeView>

#include <iterator>

namespace {

// One entry of the type list: the text the user sees, and the patterns Qt
// matches by, separated by spaces as Qt wants them. The combined entry first.
struct FilterEntry {
    const char* description;
    const char* patterns;
};

constexpr FilterEntry kFilters[] = {
    { "All (*.bmp;*.ico;*.emf;*.wmf)", "*.bmp *.ico *.emf *.wmf" },
    { "Bitmaps (*.bmp)", "*.bmp" },
    { "Icons (*.ico)", "*.ico" },
    { "Enhanced Metafiles (*.emf)", "*.emf" },
    { "Metafiles (*.wmf)", "*.wmf" },
};
constexpr int kFilterCount = int(std::size(kFilters));

// The dialog's first size on a screen of 96 dpi, with the preview beside the
// file list: Qt's file dialog sizes itself mostly in fixed pixels, so on a
// denser screen its texts would be cut (the type list, the folder, the
// list's columns) unless the whole is scaled as the windows are.
constexpr QSize kFirstSize(806, 408);

// Qt takes a name filter's patterns from the last parentheses of its text and
// splits them at spaces only, so "*.bmp;*.ico" would be one pattern that
// matches nothing. This is the form Qt matches by; the user sees the
// description instead (see findDialogParts()).
QString qtNameFilter(const FilterEntry& entry)
{
    return QString::fromLatin1(entry.description) + QStringLiteral(" (") + QString::fromLatin1(entry.patterns) + u')';
}

// Icons and type names for the file list, found from the names alone. Qt's
// own provider reads a file whose name says nothing to guess its type, and
// some files that look regular wait for ever when read: /proc/kmsg, read by
// root, waits for the kernel's next message, and the whole program with it.
//
// Each icon is drawn at the size it is asked for: Qt's "Computer" comes at
// 16 pixels alone (and, in later Qt, from a scalable picture while the
// folder's stop at 32), and an icon of pictures is never drawn larger than
// its largest, so beside the others, which the sidebar and the list draw at
// 24 px and more on a dense screen, some stayed small.
// The file list asks for icons from a thread of its own, where no picture
// may be made, so they are made here, with the provider.
// An icon of pictures that is drawn at any size, its largest picture scaled
// up where it has none as large.
class ScaledUpIcon : public QIconEngine {
public:
    explicit ScaledUpIcon(QIcon icon)
        : m_icon(std::move(icon))
    {
        for (const QSize& size : m_icon.availableSizes())
            m_largest = size.width() > m_largest.width() ? size : m_largest;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        if (size.width() <= m_largest.width() && size.height() <= m_largest.height())
            return m_icon.pixmap(size, mode, state);
        return m_icon.pixmap(m_largest, mode, state).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size() * painter->device()->devicePixelRatio(), mode, state));
    }

    QIconEngine* clone() const override { return new ScaledUpIcon(m_icon); }

private:
    QIcon m_icon;
    QSize m_largest;
};

class IconsByName : public QFileIconProvider {
public:
    IconsByName()
    {
        for (const IconType type : { Computer, Desktop, Trashcan, Network, Drive, Folder, File })
            m_icons.insert(type, atAnySize(QFileIconProvider::icon(type)));
    }

    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isRoot() || info.isDir())
            return icon(info.isRoot() ? Drive : Folder);
        const QIcon themed = QIcon::fromTheme(byName(info).iconName());
        return themed.isNull() ? icon(File) : themed;
    }

    QIcon icon(IconType type) const override { return m_icons.value(type); }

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

    // The icon drawn at whatever size it is asked for, its largest picture
    // scaled up beyond its own sizes, as a scalable one is.
    static QIcon atAnySize(const QIcon& icon)
    {
        if (icon.availableSizes().isEmpty())
            return icon; // drawn from a scalable picture at any size
        return QIcon(new ScaledUpIcon(icon));
    }

    QMimeDatabase m_mimeTypes;
    QHash<int, QIcon> m_icons;
};

} // namespace

QString nearestExistingFolder(const QString& path)
{
    // By the path's text: QDir::cdUp() refuses to leave a folder that is not there.
    QString folder = QFileInfo(path).absolutePath();
    while (!QFileInfo(folder).isDir()) {
        const QString above = QFileInfo(folder).absolutePath();
        if (above == folder)
            return {};
        folder = above;
    }
    return folder;
}

SavePictureDialog::SavePictureDialog(QWidget* parent)
    : QObject(parent)
{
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

    QStringList qtFilters;
    for (const FilterEntry& entry : kFilters)
        qtFilters.append(qtNameFilter(entry));
    m_dialog->setNameFilters(qtFilters);

    const int textHeight = designTextHeight(parent ? parent : m_dialog.data());
    m_preview = new PicturePreview(m_dialog);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setFixedSize(scaledToTextHeight(m_preview->size(), textHeight));
    findDialogParts();
    m_dialog->resize(scaledToTextHeight(kFirstSize, textHeight).expandedTo(m_dialog->size()));
    connect(m_dialog, &QFileDialog::currentChanged, m_preview, &PicturePreview::showFile);

    m_initialDirectory = m_dialog->directory().absolutePath();
}

// Qt's file dialog offers no interface for four things this component needs,
// so its parts are reached here, by the object names Qt gives them; of the
// program, only this function uses those names (the tests that drive the
// dialog use them too):
// - the type list shows each description exactly as written, where Qt would
//   show the patterns it matches by; Qt matches by the filter it was given at
//   the entry's position and finds an entry by the text the list shows;
// - Qt gives a typed name the extension of each filter entry chosen
//   ("pic.ico" becomes "pic.bmp"), so the list's choice is handled here;
// - the name box's completion list must be closed after the dialog is, and
//   the file list's selection cleared when a showing starts afresh;
// - the preview goes beside the file list, level with its top, and the
//   dialog grows by the pane so that the list keeps the room it had;
// - the detailed list's columns are fitted to their texts (see fitColumns()).
void SavePictureDialog::findDialogParts()
{
    m_filterCombo = m_dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    m_nameEdit = m_dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    m_fileList = m_dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    m_fileColumns = m_dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    Q_ASSERT(m_filterCombo && m_filterCombo->count() == kFilterCount);
    Q_ASSERT(m_nameEdit && m_fileList && m_fileColumns);

    if (m_filterCombo) {
        for (int i = 0; i < m_filterCombo->count() && i < kFilterCount; ++i)
            m_filterCombo->setItemText(i, QString::fromLatin1(kFilters[i].description));
        disconnect(m_filterCombo, &QComboBox::activated, m_dialog, nullptr);
        connect(m_filterCombo, &QComboBox::activated, this, &SavePictureDialog::chooseFilterKeepingName);
    }
    if (m_fileColumns) {
        // A larger dialog widens the last column, so the header reaches
        // the list's right edge.
        m_fileColumns->header()->setStretchLastSection(true);
        if (auto* files = m_dialog->findChild<QFileSystemModel*>())
            connect(files, &QFileSystemModel::directoryLoaded, this, &SavePictureDialog::fitColumns, Qt::QueuedConnection);
        m_dialog->installEventFilter(this);
    }
    if (auto* grid = qobject_cast<QGridLayout*>(m_dialog->layout())) {
        grid->addWidget(m_preview, 1, 3, Qt::AlignTop);
        const int spacing = qMax(grid->horizontalSpacing(), 0);
        m_dialog->resize(m_dialog->width() + spacing + m_preview->width(), m_dialog->height());
    }
}

// Qt sizes the columns once, to sample texts ("mp3Folder", "10/29/81
// 02:02PM") that are shorter than the types and dates it shows ("Windows
// BMP image", "3 Jan 2027 13:32:45"). Each column but the names is made as
// wide as its texts, and the names take what is left of the list's width,
// never less than their own texts need.
void SavePictureDialog::fitColumns()
{
    QHeaderView* header = m_fileColumns->header();
    int others = 0;
    for (int column = 1; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        m_fileColumns->resizeColumnToContents(column);
        others += header->sectionSize(column);
    }
    m_fileColumns->resizeColumnToContents(0);
    const int left = m_fileColumns->viewport()->width() - others;
    if (left > header->sectionSize(0))
        header->resizeSection(0, left);
}

bool SavePictureDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The list has its width once the dialog is shown. (The type first: the
    // dialog sends events here while it is being destroyed, when it is no
    // longer a file dialog to compare with.)
    if (event->type() == QEvent::Show && watched == m_dialog.data())
        QMetaObject::invokeMethod(this, &SavePictureDialog::fitColumns, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

SavePictureDialog::~SavePictureDialog()
{
    // The file dialog belongs to this component, not to the window it is
    // shown over, and goes before the icon provider it uses.
    if (m_dialog)
        m_dialog->removeEventFilter(this);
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
    const QString chosen = m_dialog->selectedNameFilter();
    for (int i = 0; i < kFilterCount; ++i) {
        if (chosen == QLatin1String(kFilters[i].description))
            m_filterIndex = i + 1;
    }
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

void SavePictureDialog::clearFileSelection()
{
    if (m_fileList && m_fileList->selectionModel())
        m_fileList->selectionModel()->clear();
}

void SavePictureDialog::reopenAtLastConfirmed()
{
    // The reused file dialog keeps whatever was typed, chosen or browsed in a
    // showing that was cancelled, so each showing starts again from the last
    // confirmed save. The filter goes first: choosing it rewrites the
    // extension of the name in the name box.
    m_dialog->selectNameFilter(QString::fromLatin1(kFilters[m_filterIndex - 1].description));
    if (m_fileName.isEmpty()) {
        m_dialog->setDirectory(m_initialDirectory);
        if (m_nameEdit)
            m_nameEdit->clear();
        clearFileSelection();
    } else if (QFileInfo(m_fileName).dir().exists()) {
        m_dialog->selectFile(m_fileName); // its folder, and its name in the name box
    } else {
        // A path into a folder that is not there (a save that failed): Qt
        // would show it relative to the folder it is in. The whole path goes
        // into the name box instead, over the nearest folder that exists.
        const QString folder = nearestExistingFolder(m_fileName);
        m_dialog->setDirectory(folder.isEmpty() ? m_initialDirectory : folder);
        clearFileSelection();
        if (m_nameEdit)
            m_nameEdit->setText(m_fileName);
    }
    m_preview->showFile(m_fileName);
}
