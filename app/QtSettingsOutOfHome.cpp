// SPDX-License-Identifier: MIT
#include "QtSettingsOutOfHome.h"

#include <QSettings>
#include <QString>

// Both scopes are pointed below /dev/null: below a file that is no folder
// nothing can be read or created, whoever runs the program. The file dialog
// then starts from Qt's defaults whatever the user's file says, and what it
// would store is dropped (QSettings notes an access error and says nothing).
// Unlike a temporary folder this leaves nothing behind to remove, even when
// the program is killed.
void keepQtSettingsOutOfHome()
{
    const QString nowhere = QStringLiteral("/dev/null");
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, nowhere);
        QSettings::setPath(format, QSettings::SystemScope, nowhere);
    }
}
