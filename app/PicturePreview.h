// SPDX-License-Identifier: MIT
#pragma once
// PicturePreview is the save dialog's preview pane: a square that shows the
// picture file at a path, shrunk to fit and keeping its proportions (a
// smaller picture keeps its size), or "(None)" when there is no picture.
//
// Only a regular file that holds something is read, and no more than
// 64 MiB of it: opening a FIFO would wait for a writer, a device may act on
// being opened, and the files of /proc, which say they are empty, may wait
// when read.

#include <QLabel>

class PicturePreview : public QLabel {
    Q_OBJECT
public:
    explicit PicturePreview(QWidget* parent);

    // Shows the picture at path; "" shows "(None)".
    void showFile(const QString& path);
};
