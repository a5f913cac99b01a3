// SPDX-License-Identifier: MIT
#include "ErrorBox.h"

#include "ErrorText.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

QString applicationTitle()
{
    const QByteArray path = QFile::encodeName(QCoreApplication::applicationFilePath());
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
