// SPDX-License-Identifier: MIT
// The floor of sinegraph's start-up: the least main window of the same shape,
// built with the same compiler, flags and Qt. A menu bar with one menu, an
// empty central widget of the picture area's designed size, the same caption
// (so that a search for the main window by name finds either program), and
// nothing else: no dialog, no drawing surface, no picture control.
//
// Its first paint is seen the same way as the program's, by the preloaded
// library of first_paint.cpp.

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Form1"));
    window.menuBar()->addMenu(QStringLiteral("&Graf"));
    window.setCentralWidget(new QWidget);
    window.resize(862, 454 + window.menuBar()->sizeHint().height());
    window.show();
    return application.exec();
}
