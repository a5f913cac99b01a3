// SPDX-License-Identifier: MIT
#pragma once
// The program stores no settings, yet Qt's file dialog reads its history,
// sidebar and view from QSettings(QSettings::UserScope, "QtProject") when it
// is made and writes them back when it is destroyed, which would create
// ~/.config/QtProject.conf.

// Points Qt's user and system settings files ("QtProject" and any other) at
// nowhere for the whole process: nothing is read from them or written into
// the home, so a settings file the user already has changes nothing either.
// Part of start-up; call it after the application object is made and before
// the first file dialog.
void keepQtSettingsOutOfHome();
