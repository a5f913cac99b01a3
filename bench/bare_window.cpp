// The floor of sinegraph's start-up: the least main window of the same shape,
// built with the same compiler, flags and Qt. A menu bar with one menu, an
// empty central widget of the picture area's designed size, the same caption
// (so that a search for the main window by name finds either program), and
// nothing else: no dialog, no drawing surface, no picture control.
//
// With SINEGRAPH_EXIT_AFTER_FIRST_PAINT=1 in the environment it quits as soon
// as its first paint has been delivered, which is what the start-up benchmark
// times from exec to exit. The quit is queued so that it runs only after the
// paint that triggered it has been finished and flushed to the screen.

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

namespace {

class QuitAfterFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (qgetenv("SINEGRAPH_EXIT_AFTER_FIRST_PAINT") == "1")
        application.installEventFilter(new QuitAfterFirstPaint(&application));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Form1"));
    window.menuBar()->addMenu(QStringLiteral("&Graf"));
    window.setCentralWidget(new QWidget);
    window.resize(862, 454 + window.menuBar()->sizeHint().height());
    window.show();
    return application.exec();
}
