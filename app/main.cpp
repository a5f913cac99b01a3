// SPDX-License-Identifier: MIT
// sinegraph: start-up. The application object, then the main window (whose
// creation handler prepares the picture), then the parameter dialog, hidden;
// the event loop shows the main window and runs until the program ends.

#include "StartUp.h"
#include "Unit1.h"
#include "Unit2.h"
#include "io/FileReplacement.h"
#include "io/TemporaryNames.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr char kUsage[] =
    "Usage: sinegraph [QT-OPTION...]\n"
    "Opens a window that draws y = A*sin(B*x) for whole factors A and B from -3\n"
    "to 3 (Graf > Novy) and saves the picture as a BMP file (Graf > Ulozit).\n"
    "\n"
    "  --help       print this text\n"
    "  --version    print the version\n"
    "\n"
    "The standard options of the Qt toolkit, such as -platform NAME, -style NAME\n"
    "or -reverse, are understood as well.\n";

bool isOption(const char* argument, const char* option)
{
    return std::strcmp(argument, option) == 0;
}

// Qt aborts when it finds no display; say so in one line instead. A platform
// named on the command line needs no display variable.
bool hasDisplay(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (isOption(argv[i], "-platform") || isOption(argv[i], "--platform"))
            return true;
    }
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" }) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    // Answered before Qt starts, so that they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (isOption(argv[i], "--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (isOption(argv[i], "--version")) {
            std::fputs("sinegraph " SINEGRAPH_VERSION "\n", stdout);
            return 0;
        }
    }
    if (!hasDisplay(argc, argv)) {
        std::fputs("sinegraph: cannot open a window: no display (DISPLAY is not set)\n", stderr);
        return 1;
    }

    // A save into a FIFO whose reader left, or past a file-size limit, shows
    // its error instead of killing the program with the unsaved curves; a
    // signal that ends it leaves no temporary file. Before Qt starts its
    // threads, which inherit the signals held back.
    sg::ignoreSignalsOfFailedWrites();
    sg::cleanUpOnTerminatingSignals();
    keepQtFromScaling();
    RuntimeFolderForStartUp runtimeFolder;
    QApplication application(argc, argv);
    runtimeFolder.release();
    // The program has no settings: nothing of Qt's goes into the home.
    keepQtSettingsOutOfHome();
    // Lets the desktop match the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(SINEGRAPH_APP_ID));
    const std::unique_ptr<TForm1> mainWindow(Form1 = new TForm1);
    const std::unique_ptr<TForm2> dialog(Form2 = new TForm2);
    Form1->show();
    return application.exec();
}
