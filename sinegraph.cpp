// sinegraph: start-up. The application object, then the main window (whose
// creation handler prepares the picture), then the parameter dialog, hidden;
// the event loop shows the main window and runs until the program ends.

#include "FileReplacement.h"
#include "QuitAfterFirstPaint.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Qt aborts when it finds no display; say so in one line instead.
bool hasDisplay()
{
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
    if (!hasDisplay()) {
        std::fputs("sinegraph: cannot open a window: no display (DISPLAY is not set)\n", stderr);
        return 1;
    }

    // A save into a FIFO whose reader left, or past a file-size limit, shows
    // its error instead of killing the program with the unsaved curves.
    sg::ignoreSignalsOfFailedWrites();
    sg::removeTemporaryFilesOnSignals();
    QApplication application(argc, argv);
    // Lets the desktop match the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.sinegraph.Sinegraph"));
    installQuitAfterFirstPaint(application);
    const std::unique_ptr<TForm1> mainWindow(Form1 = new TForm1);
    const std::unique_ptr<TForm2> dialog(Form2 = new TForm2);
    Form1->show();
    return application.exec();
}
