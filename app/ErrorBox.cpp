// SPDX-License-Identifier: MIT
#include "ErrorBox.h"

#include "ErrorText.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

QString applicationTitle()
{
    // Qt reads the program's file from /proc/self/exe, which names no file
    // when it lies outside the process's root (a process in a chroot that
    // took a mount namespace of its own after it started sees the path from
    // outside): the name it was started by stands in.
    QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty())
        program = QCoreApplication::arguments().value(0);
    const QByteArray path = QFile::encodeName(program);
    return QString::fromStdString(sg::applicationTitle(path.toStdString()));
}

void showErrorBox(const QString& message)
{
    const std::string text = sg::messageBoxText(message.toStdString());
    // Owned by the window the user was working in, so it stays above it.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, applicationTitle(), QString::fromStdString(text), QMessageBox::Ok, owner);
    box.exec();
}

void showException(const std::exception& error)
{
    showErrorBox(QString::fromStdString(error.what()));
}
