// SPDX-License-Identifier: MIT
#pragma once
// SavePictureDialog asks for the name of the file the picture is saved to. It
// wraps one Qt file dialog (Qt's own widgets, never the desktop's dialog, so
// it looks and behaves the same everywhere), made when first needed and kept
// as long as the component: each showing opens with the path and the filter
// entry of the last confirmed save, and a cancelled showing changes neither.
// An existing name is accepted without a question, no extension is ever added
// and a typed name keeps its extension whichever filter entry is chosen.
// Beside the file list a preview pane shows the picture file currently
// selected. The detailed list's columns are as wide as their texts, and its
// icons one size. No file is read but for the preview of a regular file:
// types are told by name. It first opens at its size at 96 dpi scaled to the
// screen as the windows are (FormScaling.h), preview included.
//
// It only chooses a name; it writes no file. What Qt's file dialog stores for
// the user (history, sidebar, view) is kept out of the home by the program's
// start-up (StartUp.h), not here.

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class PicturePreview;
class QAbstractFileIconProvider;
class QAbstractItemView;
class QComboBox;
class QFileDialog;
class QLineEdit;
class QTreeView;
class QWidget;

// The folder a path is in, or the nearest folder above it that exists; ""
// when none does.
QString nearestExistingFolder(const QString& path);

class SavePictureDialog : public QObject {
    Q_OBJECT
public:
    explicit SavePictureDialog(QWidget* parent); // parent: the main window
    ~SavePictureDialog() override;

    // Shows the dialog modally; true when the user confirmed a name.
    bool Execute();
    // The full path chosen last; "" until a save is confirmed.
    QString FileName() const;
    // 1-based index of the filter entry of the last confirmed save (1 at first).
    int FilterIndex() const;
    // The file dialog, made on first use; for tests.
    QFileDialog* fileDialog();

private:
    void createDialog();
    void findDialogParts();
    void reopenAtLastConfirmed();
    void clearFileSelection();
    void chooseFilterKeepingName(int index);
    void fitColumns();
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::unique_ptr<QAbstractFileIconProvider> m_iconProvider;
    QPointer<QFileDialog> m_dialog;
    QComboBox* m_filterCombo = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QAbstractItemView* m_fileList = nullptr;
    QTreeView* m_fileColumns = nullptr;
    PicturePreview* m_preview = nullptr;
    QString m_initialDirectory;
    QString m_fileName;
    int m_filterIndex = 1;
};
