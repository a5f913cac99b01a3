// SPDX-License-Identifier: MIT
#pragma once
// The settings the program makes for the whole process as it starts, in the
// order start-up makes them: Qt's scaling is turned off before the
// application object is made, Qt is lent a runtime folder while it is made,
// and Qt's settings files are pointed at nowhere once it is made. The
// program stores no settings, and none of these writes anything.

#include <QTemporaryDir>

#include <optional>

// The forms scale themselves by the design's text height (FormScaling.h);
// Qt's ratio of the screen's dpi to 96 would come on top of that, so it is
// turned off. A scale factor the user asks for still applies. Call before
// the application object is made: Qt reads it then.
void keepQtFromScaling();

// Qt looks for a file in the runtime folder while the application object is
// made (to tell whether it runs in a sandbox), and where XDG_RUNTIME_DIR is
// not set it makes a folder of its own for that, runtime-USER in the
// temporary folder, and warns. The program writes nothing but the pictures
// it is told to save, so Qt is lent an empty private folder for that moment,
// removed again as soon as the application object is made; nothing of Qt's
// asks for the runtime folder afterwards.
class RuntimeFolderForStartUp {
public:
    RuntimeFolderForStartUp();
    ~RuntimeFolderForStartUp() { release(); }
    RuntimeFolderForStartUp(const RuntimeFolderForStartUp&) = delete;
    RuntimeFolderForStartUp& operator=(const RuntimeFolderForStartUp&) = delete;

    // Call once the application object is made.
    void release();

private:
    std::optional<QTemporaryDir> m_folder;
};

// Qt's file dialog reads its history, sidebar and view from
// QSettings(QSettings::UserScope, "QtProject") when it is made and writes
// them back when it is destroyed, which would create
// ~/.config/QtProject.conf. This points Qt's user and system settings files
// ("QtProject" and any other) at nowhere for the whole process: nothing is
// read from them or written into the home, so a settings file the user
// already has changes nothing either. Call after the application object is
// made and before the first file dialog.
void keepQtSettingsOutOfHome();
