// SPDX-License-Identifier: MIT
#include "StartUp.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>

void keepQtFromScaling()
{
    // Factors given for the screens (QT_SCREEN_SCALE_FACTORS) take the place
    // of Qt's ratio rather than add to it. With Qt's scaling off, though, Qt
    // divides the font dpi by them: a factor of 2 with Xft.dpi at 96, with
    // which other programs draw their texts as at 192 dpi, gave the forms
    // 48 dpi and windows half as large. With its scaling on, Qt keeps the
    // dpi at 96 and makes each pixel two device pixels.
    if (qEnvironmentVariableIsEmpty("QT_SCREEN_SCALE_FACTORS"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

RuntimeFolderForStartUp::RuntimeFolderForStartUp()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    m_folder.emplace(QDir::tempPath() + QStringLiteral("/sinegraph-XXXXXX"));
    if (m_folder->isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_folder->path()));
    else
        m_folder.reset();
}

void RuntimeFolderForStartUp::release()
{
    if (!m_folder)
        return;
    qunsetenv("XDG_RUNTIME_DIR");
    m_folder.reset(); // removes it
}

// Both scopes are pointed below /dev/null: below a file that is no folder
// nothing can be read or created, whoever runs the program. The file dialog
// then starts from Qt's defaults whatever the user's file says, and what it
// would store is dropped (QSettings notes an access error and says nothing).
// Unlike a temporary folder this leaves nothing behind to remove, even when
// the program is killed.
void keepQtSettingsOutOfHome()
{
    const QString nowhere = QStringLiteral("/dev/null");
    for (const QSettings::Format format : { QSettings::NativeFormat, QSettings::IniFormat }) {
        QSettings::setPath(format, QSettings::UserScope, nowhere);
        QSettings::setPath(format, QSettings::SystemScope, nowhere);
    }
}
